#!/usr/bin/env bash
# The program as a screen reader meets it: started in a private X server with its own
# D-Bus session and accessibility bus, from a copy in a fresh folder (its result folders
# and settings land there, and HOME points there too), read and driven over AT-SPI by
# screen_reader_probe.py.
#   screen_reader_test.sh PROGRAM [--dump-only]
# Exits 77 (skipped) where no accessibility bus can be had.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
shift

python=/usr/bin/python3
for tool in xvfb-run dbus-run-session xdotool "$python"; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || { echo "skipped: no at-spi-bus-launcher"; exit 77; }
"$python" -c 'import pyatspi' 2>/dev/null || { echo "skipped: no pyatspi"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
cp "$program" "$work/app/lanxiu"
[ ! -f "$(dirname "$program")/home.html" ] || cp "$(dirname "$program")/home.html" "$work/app/"

export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/home/.config \
  XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache
export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb
unset QT_ACCESSIBILITY QT_LINUX_ACCESSIBILITY_ALWAYS_ON AT_SPI_BUS_ADDRESS

# Inside the session: start the accessibility bus, then the probe, which starts the program.
inner=$(cat <<'EOF'
"$LAUNCHER" --launch-immediately &
launcher_pid=$!
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.2
done
if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>&1; then
  echo "skipped: the accessibility bus did not start"
  kill "$launcher_pid" 2>/dev/null
  exit 77
fi
status=0
"$PYTHON" "$PROBE" "$WORK/app/lanxiu" "$WORK/app" "$@" || status=$?
kill "$launcher_pid" 2>/dev/null || true
exit $status
EOF
)
LAUNCHER=$launcher PYTHON=$python PROBE=$here/screen_reader_probe.py WORK=$work \
  xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- bash -c "$inner" bash "$@"
