# Runs the seeding script as the build does, in a scratch folder: a folder without a
# settings file gets the new installation's file; one that has a settings file, in any
# letter case, keeps it byte for byte.
#
#   cmake -DSEED_SCRIPT=<script> -DSCRATCH=<folder> -P seed_settings_file_test.cmake

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/fresh" "${SCRATCH}/kept")

function(seed dir)
  # "A1234567" in hex.
  execute_process(COMMAND "${CMAKE_COMMAND}" -DPROGRAM_DIR=${dir}
                          -DINITIAL_PASSWORD_HEX=4131323334353637 -P "${SEED_SCRIPT}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "seeding ${dir} failed: ${result}")
  endif()
endfunction()

function(expect_hex file expected)
  file(READ "${file}" actual HEX)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${file} holds ${actual}, expected ${expected}")
  endif()
endfunction()

# "[密码]\r\n状态=A1234567\r\n" in GBK.
set(seeded "5bc3dcc2eb5d0d0ad7b4ccac3d41313233343536370d0a")
seed("${SCRATCH}/fresh")
expect_hex("${SCRATCH}/fresh/vorna.DAT" "${seeded}")
file(GLOB left RELATIVE "${SCRATCH}/fresh" "${SCRATCH}/fresh/*")
if(NOT left STREQUAL "vorna.DAT")
  message(FATAL_ERROR "the fresh folder holds ${left}")
endif()

# A set password (any bytes) in a file named in another case stays, and no second
# file appears beside it.
file(WRITE "${SCRATCH}/kept/VORNA.dat" "set by the user")
file(READ "${SCRATCH}/kept/VORNA.dat" before HEX)
seed("${SCRATCH}/kept")
expect_hex("${SCRATCH}/kept/VORNA.dat" "${before}")
file(GLOB left RELATIVE "${SCRATCH}/kept" "${SCRATCH}/kept/*")
if(NOT left STREQUAL "VORNA.dat")
  message(FATAL_ERROR "the kept folder holds ${left}")
endif()

# A second build over the fresh file changes nothing.
seed("${SCRATCH}/fresh")
expect_hex("${SCRATCH}/fresh/vorna.DAT" "${seeded}")
file(REMOVE_RECURSE "${SCRATCH}")
