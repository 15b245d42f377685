#!/usr/bin/env bash
# Builds what Lanxiu can build for Windows here (the logic that needs neither Qt nor
# OpenSSL, the Win32 backends, lanxiu-file's terminal) with mingw-w64 and runs its tests
# under Wine. Called by `setup.sh test`; runs on its own too:
#   bash scripts/windows-check.sh
# The build lands in build-win/, with the Wine prefix the tests use in build-win/wine-prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

# The -posix compilers (std::thread), Wine's 64-bit half, GoogleTest's sources to build
# for Windows. `script` (bsdutils, always installed) gives the console cases a terminal.
packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest)

source scripts/install-packages.sh
install_packages "${packages[@]}"

build=$PWD/build-win
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DLANXIU_PORTABLE_ONLY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

# One Wine server for the whole run: without it every test program waits seconds for
# Wine to start. The prefix is made once per build folder; its first start takes about
# 15 s. Wine's own services start here, with their output in a log, so that none of them
# holds a test's output open.
export WINEPREFIX=$build/wine-prefix
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
cmake/wine-run.sh "$WINEPREFIX" wineboot --init >"$build/wineboot.log" 2>&1 </dev/null

cd "$build"
ctest --output-on-failure -j"$(nproc)"
