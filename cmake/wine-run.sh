#!/bin/sh
# Runs a Windows program under Wine for the cross build's tests:
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# PREFIX is the Wine prefix, a folder of the build, so that the tests never touch the
# user's ~/.wine and a fresh build folder starts from a fresh Windows.
#
# WINEDEBUG=-all keeps Wine's own messages out of the test output.
# winedbg.exe=d: without it a crashing program starts the debugger, which can end the
# process with status 0, and a crash would pass as a success.
# winemenubuilder.exe=d: no menu entries or file associations written to the host.
# mscoree and mshtml disabled: no question about installing Mono or Gecko.
set -eu
if [ "$#" -lt 2 ]; then
  echo "usage: $0 PREFIX PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG=-all
# Wine turns Windows file names into Linux ones in the locale's character set: without a
# UTF-8 locale (CI and a fresh machine may have none set) no Chinese name can exist.
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree=d;mshtml=d"
mkdir -p "$WINEPREFIX"
# A build of the whole program says where Qt's and the compiler's DLLs are.
if [ -f "$WINEPREFIX.env" ]; then
  . "$WINEPREFIX.env"
fi
# wine64 runs 64-bit programs without the 32-bit half of Wine (wine32:i386).
if [ -x /usr/lib/wine/wine64 ]; then
  exec /usr/lib/wine/wine64 "$@"
fi
exec wine "$@"
