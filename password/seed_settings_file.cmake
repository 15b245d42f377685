# Puts the settings file of a new installation beside the program, as an installer would:
# section "密码", key "状态" holding InitialPassword in plain form, GBK bytes, CRLF lines.
# A settings file that is already there (in any letter case) is left alone, so that a
# rebuild never undoes a password that the user has set.
#
#   cmake -DPROGRAM_DIR=<dir> -DINITIAL_PASSWORD_HEX=<hex bytes> -P seed_settings_file.cmake

if(NOT DEFINED PROGRAM_DIR OR NOT DEFINED INITIAL_PASSWORD_HEX)
  message(FATAL_ERROR "PROGRAM_DIR and INITIAL_PASSWORD_HEX are required")
endif()

file(GLOB entries LIST_DIRECTORIES true RELATIVE "${PROGRAM_DIR}" "${PROGRAM_DIR}/*")
foreach(entry IN LISTS entries)
  string(TOLOWER "${entry}" lower)
  if(lower STREQUAL "vorna.dat")
    return()
  endif()
endforeach()

# The bytes given in hex, two digits a byte: the file is GBK, and this script is UTF-8.
function(bytes_from_hex hex out)
  set(codes "")
  string(LENGTH "${hex}" length)
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 2 pair)
    math(EXPR code "0x${pair}")
    list(APPEND codes ${code})
    math(EXPR at "${at} + 2")
  endwhile()
  set(bytes "")
  if(codes)
    string(ASCII ${codes} bytes)
  endif()
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

bytes_from_hex("c3dcc2eb" section)  # 密码
bytes_from_hex("d7b4ccac" key)      # 状态
bytes_from_hex("${INITIAL_PASSWORD_HEX}" password)
bytes_from_hex("0d0a" crlf)

# Written aside and moved into place, so that an interrupted build leaves no half file.
set(temporary "${PROGRAM_DIR}/vorna.DAT.seed-tmp")
file(WRITE "${temporary}" "[${section}]${crlf}${key}=${password}${crlf}")
# NO_REPLACE: a settings file that appeared meanwhile wins. CMake may do this by linking
# the new name, which leaves the temporary name behind, so that is removed either way.
file(RENAME "${temporary}" "${PROGRAM_DIR}/vorna.DAT" NO_REPLACE RESULT ignored)
file(REMOVE "${temporary}")
