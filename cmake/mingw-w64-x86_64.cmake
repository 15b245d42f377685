# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers, the programs run
# under Wine (package g++-mingw-w64-x86-64-posix and wine64). Use it with
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DLANXIU_WINDOWS_DEPS=FOLDER
# where FOLDER holds the OpenSSL and Qt of scripts/windows-deps.sh (scripts/windows-build.sh
# and scripts/windows-check.sh do this).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix compilers: the -win32 thread model has no std::thread or std::mutex.
set(lanxiuMingwTriple x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER ${lanxiuMingwTriple}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${lanxiuMingwTriple}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${lanxiuMingwTriple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${lanxiuMingwTriple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# mingw-w64's headers assume Windows Server 2003 unless told otherwise, and then hide
# what later versions added (werapi.h, code page 54936 among them). Windows 10 is the
# oldest system the program supports, as for Qt 6 itself.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")

# The whole program links the OpenSSL and Qt that scripts/windows-deps.sh builds: its
# folder (LANXIU_WINDOWS_DEPS, given to CMake or in the environment) holds openssl/ and
# qt/.
if(NOT LANXIU_WINDOWS_DEPS AND DEFINED ENV{LANXIU_WINDOWS_DEPS})
  set(LANXIU_WINDOWS_DEPS $ENV{LANXIU_WINDOWS_DEPS})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LANXIU_WINDOWS_DEPS)
if(LANXIU_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${LANXIU_WINDOWS_DEPS}/qt ${LANXIU_WINDOWS_DEPS}/openssl)
  set(OPENSSL_ROOT_DIR ${LANXIU_WINDOWS_DEPS}/openssl)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  # moc, rcc and uic are the host's, from Debian's qt6-base-dev-tools of the same version.
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  # Qt's DLLs use the compiler's runtime DLLs (libstdc++, libgcc, winpthread); the
  # program uses the same ones, shipped beside it, so that one runtime serves both.
else()
  # The runtime libraries go into each program, so that Wine (or a Windows machine) runs
  # it without the compiler's DLLs beside it.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# Test programs run under Wine through a wrapper that sets up a quiet Wine with a prefix
# of its own inside the build folder (see wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
