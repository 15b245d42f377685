# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers, the programs run
# under Wine (package g++-mingw-w64-x86-64-posix and wine64). Use it with
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DLANXIU_PORTABLE_ONLY=ON
# scripts/windows-check.sh does that and runs the tests.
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
# what later versions added (werapi.h, code page 54936 among them). Windows 7 is the
# oldest system the program supports.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")

# The runtime libraries go into each program, so that Wine (or a Windows machine) runs
# it without the compiler's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine through a wrapper that sets up a quiet Wine with a prefix
# of its own inside the build folder (see wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
