#!/usr/bin/env bash
# Takes the READMEs' pictures of the program's two pages under Xvfb, so that they can be
# taken again after a change: docs/images/file-page.png (文件加密, the home page in the
# light view), docs/images/folder-page.png (文件夹加密) and, where the build has the web
# engine plugin, docs/images/file-page-engine.png (the home page in the engine).
#
#   bash scripts/screenshots.sh [BUILD]   # the program BUILD/lanxiu, default build/
#
# Build the program first (bash scripts/setup.sh run does). Needs xvfb, xdotool and
# ImageMagick, which setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -x "$build/lanxiu" ] || { echo "no program $build/lanxiu: build it first" >&2; exit 1; }
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run bash scripts/setup.sh run" >&2; exit 1; }
done
mkdir -p docs/images
# Chromium, behind the web view, refuses to run as root inside its sandbox.
[ "$(id -u)" != 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
export LANXIU_PROGRAM=$build/lanxiu
# The engine's picture: a copy of the program beside the plugin, whose settings file asks
# for the engine.
engine=
if [ -f "$build/lanxiu-web-engine.so" ]; then
  engine=$(mktemp -d)
  trap 'rm -rf "$engine"' EXIT
  cp "$build/lanxiu" "$build/lanxiu-web-engine.so" "$engine/"
  printf '[HomePage]\r\nView=engine\r\n' >"$engine/vorna.DAT"
fi
export LANXIU_ENGINE_PROGRAM=${engine:+$engine/lanxiu}
xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
  set -euo pipefail
  # start PROGRAM WHAT: starts it and sets program, window and its geometry (X, Y,
  # WIDTH, HEIGHT). The search is asked again until it answers: it may fail while the
  # program makes and drops its first windows.
  start() {
    "$1" >/dev/null 2>&1 &
    program=$!
    window=
    for _ in $(seq 60); do
      window=$(xdotool search --onlyvisible --classname lanxiu 2>/dev/null | head -n 1) || true
      [ -z "$window" ] || break
      sleep 1
    done
    [ -n "$window" ] || { echo "$2 showed no window" >&2; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$window")"
  }
  start "$LANXIU_PROGRAM" "the program"
  trap "kill \$program 2>/dev/null || true" EXIT
  shoot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"; echo "$1"; }
  # The web view paints its page a moment after the window shows.
  sleep 8
  shoot docs/images/file-page.png
  # The page bar'"'"'s second picture, 文件夹加密 (46 x 41 at 110,40 in the window).
  xdotool mousemove --window "$window" 133 60 click 1
  sleep 2
  shoot docs/images/folder-page.png
  kill $program; wait $program 2>/dev/null || true
  [ -n "$LANXIU_ENGINE_PROGRAM" ] || exit 0
  start "$LANXIU_ENGINE_PROGRAM" "the program with the engine"
  sleep 8
  shoot docs/images/file-page-engine.png
  kill $program 2>/dev/null || true
'
