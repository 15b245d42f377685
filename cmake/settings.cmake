# Every build setting of the program in one place: the options, the compiler flags, and
# the values that the code reads, which go into one generated header (build_settings.h,
# from cmake/build_settings.h.in) rather than onto compiler command lines. Read by the top
# CMakeLists.txt before any folder.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

option(LANXIU_BUILD_GUI "Build the Qt Widgets program and its tests" ON)
option(LANXIU_BUILD_TESTS "Build the test programs" ON)
option(LANXIU_BUILD_BENCH "Build the benchmarks" ON)
option(LANXIU_FUZZ "Build the libFuzzer targets (configure with Clang)" OFF)
# CI's Linux build (scripts/setup.sh test) turns every compiler warning into an error, so
# that the build stays free of them; elsewhere, the Windows build included, a newer
# compiler's new warning stops no one.
option(LANXIU_WERROR "Treat compiler warnings as errors" OFF)

# Every target: the programs, the tests, the benchmarks and the fuzz targets, in the Linux
# and the Windows build (where the GoogleTest built from Debian's sources gets them too).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra)
endif()
if(LANXIU_WERROR)
  set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()
# The fuzz build (fuzz/CMakeLists.txt) puts the whole logic library under AddressSanitizer
# and UndefinedBehaviorSanitizer, with libFuzzer, which only Clang has.
if(LANXIU_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LANXIU_FUZZ needs Clang (libFuzzer): configure with CXX=clang++")
  endif()
  set(LANXIU_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
endif()

# Addresses shown by the web view and opened by the banner. The default, home.html,
# is the page built into the program for the web view and its copy shipped beside the
# program for the browser, so a fresh build shows something real without a network.
# Another bare file name is looked up in the program's directory; an address with a
# scheme is used as it is.
set(HomePageAddress "home.html" CACHE STRING "Page shown by the file page's web view")
set(BannerLinkAddress "home.html" CACHE STRING "Address opened by the banner")

# The file page's web view (ui/web_view.h): "engine" builds, beside the light view
# (QTextBrowser, the built-in and local pages), the web engine plugin (QtWebEngine, any
# page) that the program loads at run time where it is installed and wanted; "light"
# builds no plugin. QtWebEngine cannot be built with mingw, so the Windows build takes
# the light view alone.
if(WIN32)
  set(lanxiuDefaultWebView light)
else()
  set(lanxiuDefaultWebView engine)
endif()
set(LANXIU_WEB_VIEW ${lanxiuDefaultWebView} CACHE STRING "The file page's web view: engine (the light view and the engine plugin) or light")
set_property(CACHE LANXIU_WEB_VIEW PROPERTY STRINGS engine light)
if(NOT LANXIU_WEB_VIEW MATCHES "^(engine|light)$")
  message(FATAL_ERROR "LANXIU_WEB_VIEW must be engine or light, not ${LANXIU_WEB_VIEW}")
endif()

# One running program per settings folder and user, through a local server (Qt Network).
# A Qt built without its network module gives a program of which a second start runs
# beside the first.
set(LANXIU_ONE_INSTANCE 0)
if(LANXIU_BUILD_GUI)
  find_package(Qt6 6.4 QUIET COMPONENTS Network)
  if(TARGET Qt6::Network)
    set(LANXIU_ONE_INSTANCE 1)
  else()
    message(STATUS "Qt Network not found: lanxiu is built without its one-instance guard")
  endif()
endif()

# The inner cascade keys of the container: GBK bytes written as hex, two digits a byte, so
# that no encoding or quoting between here and the compiler can change them. The defaults
# are " r7T2w9K4m6Z；：=" (17 bytes; the full-width "；" and "：" are A3 BB and A3 BA) and
# " k4hdw-*+!~%zup" (15 bytes); both begin with a blank that belongs to the key.
# Containers open to the right content only under the inner keys that wrote them.
set(InnerKey1 "207237543277394b346d365aa3bba3ba3d" CACHE STRING
    "GBK bytes of the first inner cascade key, in hex")
set(InnerKey2 "206b346864772d2a2b217e257a7570" CACHE STRING
    "GBK bytes of the second inner cascade key, in hex")
foreach(key InnerKey1 InnerKey2)
  if(NOT ${key} MATCHES "^([0-9a-fA-F][0-9a-fA-F])*$")
    message(FATAL_ERROR "${key} must be hex, two digits a byte: '${${key}}'")
  endif()
  if(${key} MATCHES "^(..)*00")
    message(FATAL_ERROR "${key} must not hold a zero byte: a key ends at its first zero byte")
  endif()
endforeach()

# The program password of a new installation, which the login window's hint shows. It
# goes into the settings file as it is typed here, so it is held to printable ASCII
# without blanks (the file is GBK; ASCII is the same bytes in both) and to a value that
# reads back as itself: not wrapped in quotes, not in the digest form.
set(InitialPassword "A1234567" CACHE STRING
    "Program password of a new installation (printable ASCII, no blanks)")
if(NOT InitialPassword MATCHES "^[!-~]+$")
  message(FATAL_ERROR "InitialPassword must be printable ASCII without blanks: '${InitialPassword}'")
endif()
if(InitialPassword MATCHES "^\".*\"$" OR InitialPassword MATCHES "^'.*'$"
   OR InitialPassword MATCHES "^\\$scrypt\\$")
  message(FATAL_ERROR "InitialPassword would not read back as itself: '${InitialPassword}'")
endif()
string(HEX "${InitialPassword}" InitialPasswordHex)

# The key texts that every USB key password holds: UsbKeyPrefix one ASCII letter,
# UsbKeySuffix a full-width comma "，", an ASCII letter and a digit. Containers written
# with a stick under one pair open only under the same pair.
set(UsbKeyPrefix "L" CACHE STRING "USB key password prefix: one ASCII letter")
set(UsbKeySuffix "，K7" CACHE STRING "USB key password suffix: a full-width comma, a letter, a digit")
if(NOT UsbKeyPrefix MATCHES "^[A-Za-z]$")
  message(FATAL_ERROR "UsbKeyPrefix must be one ASCII letter: '${UsbKeyPrefix}'")
endif()
if(NOT UsbKeySuffix MATCHES "^，[A-Za-z][0-9]$")
  message(FATAL_ERROR "UsbKeySuffix must be a full-width comma, a letter and a digit: '${UsbKeySuffix}'")
endif()
# The comma is written in GBK by the code; the build passes the two ASCII bytes after it.
string(LENGTH "${UsbKeySuffix}" suffixBytes)
math(EXPR tailStart "${suffixBytes} - 2")
string(SUBSTRING "${UsbKeySuffix}" ${tailStart} 2 UsbKeySuffixTail)

# The values above that the code reads. Every library's users see the folder it lies in.
set(LANXIU_GENERATED_INCLUDE ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${LANXIU_GENERATED_INCLUDE}/build_settings.h @ONLY)
