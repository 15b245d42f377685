#!/usr/bin/env bash
# Builds the Windows program and its tests with mingw-w64 and checks them under Wine:
#  1. scripts/windows-build.sh: lanxiu.exe and lanxiu-file.exe, the portable folder, its
#     zip and the installer (OpenSSL and Qt from Debian's sources, cached);
#  2. the GoogleTest suite that Linux runs, cross-built in the same folder, with the Win32
#     backends' own tests (tests/windows), under Wine with Qt's offscreen platform;
#  3. scripts/windows-app-check.sh: the real programs under Wine on Xvfb, in a zh_CN
#     locale, against the Linux lanxiu-file (build/cli/lanxiu-file must be built).
# Called by `setup.sh test`; runs on its own too:
#   bash scripts/windows-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."

start=$SECONDS
bash scripts/windows-build.sh
echo "windows-check: the program and what is shipped took $((SECONDS - start)) s"

# Wine's 64-bit half; the test fonts (the same Debian fonts as the Linux tests).
packages=(wine wine64 fonts-arphic-uming fonts-arphic-ukai fonts-wqy-microhei fonts-dejavu-core)
source scripts/install-packages.sh
install_packages "${packages[@]}"

build=$PWD/build-win-app
start=$SECONDS
cmake --build "$build" -j"$(nproc)"
echo "windows-check: the test programs took $((SECONDS - start)) s"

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
# Wine starts its desktop process (explorer.exe /desktop) with the first program that
# opens a window, and that process inherits the program's output: CTest then waits for
# it to end before it counts the test as done, seconds after the program, or until the
# longest test beside it has ended (150 s for the first window test beside the 5 GiB
# one). Started here, the desktop writes to a log and stays up for the whole run.
cmake/wine-run.sh "$WINEPREFIX" explorer.exe /desktop >"$build/desktop.log" 2>&1 </dev/null &

start=$SECONDS
(cd "$build" && ctest --output-on-failure -j"$(nproc)")
echo "windows-check: the tests under Wine took $((SECONDS - start)) s"
wineserver -k 2>/dev/null || true
trap - EXIT

start=$SECONDS
bash scripts/windows-app-check.sh
echo "windows-check: the programs under Wine took $((SECONDS - start)) s"
