#!/usr/bin/env bash
# The program as a blind user meets it: driven by the keyboard alone under the screen
# reader Orca, with what Orca speaks written down by speech-dispatcher. Everything runs
# in a private X server (with openbox as its window manager), its own D-Bus session and
# accessibility bus, and a speech-dispatcher of its own whose only output module appends
# each spoken string to a log instead of making a sound; orca_driver.py types the
# commands and judges what was said after each.
#   orca_test.sh PROGRAM [--initial-password PASSWORD] [--keep]
# The program gets a settings file of a new installation with the initial program
# password (A1234567 unless given), made by the build's own seeding script. --keep leaves the work folder (logs of Orca, speech-dispatcher and the program) behind
# and prints where. Exits 77 (skipped) when Orca, speech-dispatcher, openbox or the
# buses cannot be had or do not start.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
shift
keep= initial=A1234567
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=1 ;;
    --initial-password) initial=$2; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

skip() { echo "skipped: $*"; exit 77; }
python=/usr/bin/python3
for tool in setsid xvfb-run dbus-run-session xdotool openbox speech-dispatcher spd-say orca cmake od \
    "$python"; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || skip "no at-spi-bus-launcher"
generic=
for candidate in /usr/lib/speech-dispatcher-modules/sd_generic \
    /usr/lib/*/speech-dispatcher-modules/sd_generic; do
  [ -x "$candidate" ] && generic=$candidate && break
done
[ -n "$generic" ] || skip "no speech-dispatcher generic module (sd_generic)"
"$python" -c 'import pyatspi' 2>/dev/null || skip "no pyatspi"

work=$(mktemp -d)
cleanup() {
  if [ -n "$keep" ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
mkdir -p "$work/app" "$work/home/.config/speech-dispatcher/modules" "$work/runtime" \
  "$work/orca" "$work/logs"
chmod 700 "$work/runtime"
cp "$program" "$work/app/lanxiu"
[ ! -f "$(dirname "$program")/home.html" ] || cp "$(dirname "$program")/home.html" "$work/app/"
cmake -DPROGRAM_DIR="$work/app" \
  -DINITIAL_PASSWORD_HEX="$(printf '%s' "$initial" | od -An -tx1 | tr -d ' \n')" \
  -P "$here/../password/seed_settings_file.cmake"

# The program shows a folder it locked or unlocked through xdg-open: a stand-in notes the
# folder, so that no file manager takes the focus (or is needed).
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$*" >> %q\n' "$work/logs/opened.log" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

spoken=$work/logs/spoken.log
: >"$spoken"
# Orca's debug log, kept with the work folder, tells why it said what it said; it
# writes every event and slows Orca down by seconds in a long run, so only with --keep.
orca_debug=
[ -z "$keep" ] || orca_debug="--debug --debug-file $work/logs/orca-debug.log"
# speech-dispatcher's own settings, found through XDG_CONFIG_HOME and given with -C as
# well. Its one module is the generic one, whose command appends the text, with the
# time it arrived, as one line (CR and LF as blanks), written at once: speech-dispatcher
# kills the command of a text that a newer one interrupts. The generic module's default
# charset for an unknown language is Latin-1, so every language Orca may name gets
# UTF-8. The module would cut a text at its delimiters and run the command once a piece:
# its one delimiter is a control character that no text holds. No symbol preprocessing,
# so the text arrives as Orca sent it.
speechd=$work/home/.config/speech-dispatcher
cat >"$speechd/speechd.conf" <<EOF
LogLevel 3
AudioOutputMethod "alsa"
AudioALSADevice "default"
AddModule "log" "sd_generic" "log.conf"
DefaultModule log
DefaultLanguage "en"
EOF
cat >"$speechd/modules/log.conf" <<EOF
GenericExecuteSynth "line=\\"\$(date +%s.%N) \$(printf '%s' \'\$DATA\' | tr '\\\\r\\\\n' '  ')\\"; printf '%s\\\\n' \\"\$line\\" >> '$spoken'"
GenericMaxChunkLength 100000
GenericDelimiters "$(printf '\037')"
GenericLanguage "c" "english" "utf-8"
GenericLanguage "en" "english" "utf-8"
GenericLanguage "en-us" "english" "utf-8"
GenericLanguage "zh" "chinese" "utf-8"
GenericLanguage "zh-cn" "chinese" "utf-8"
AddVoice "en" "MALE1" "log"
AddVoice "zh" "MALE1" "log"
EOF
# The module opens an audio device even though its command makes no sound: ALSA's null
# device stands in for a sound card, which a CI machine lacks.
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$work/asound.conf"

# Orca's settings: speech through speech-dispatcher, no braille, no sounds, no echo of
# typed keys (they would flood the log), punctuation left to the text; the rest Orca's
# defaults.
cat >"$work/orca/user-settings.conf" <<'EOF'
{
  "general": {
    "firstStart": false,
    "enableSpeech": true,
    "speechServerFactory": "speechdispatcherfactory",
    "enableBraille": false,
    "enableBrailleMonitor": false,
    "enableSound": false,
    "enableKeyEcho": false,
    "enableEchoByCharacter": false,
    "enableEchoByWord": false,
    "enableEchoBySentence": false,
    "verbalizePunctuationStyle": 3,
    "enableTutorialMessages": false
  },
  "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {},
                           "keybindings": {}}},
  "pronunciations": {},
  "keybindings": {}
}
EOF

export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/home/.config \
  XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache \
  XDG_STATE_HOME=$work/home/.local/state TMPDIR=$work
export LANG=C.UTF-8 LC_ALL=C.UTF-8 PYTHONDONTWRITEBYTECODE=1 NO_AT_BRIDGE=0 \
  ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$work/asound.conf \
  SPEECHD_ADDRESS=unix_socket:$work/runtime/speechd.sock
export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb PATH=$work/bin:$PATH
unset QT_ACCESSIBILITY QT_LINUX_ACCESSIBILITY_ALWAYS_ON AT_SPI_BUS_ADDRESS \
  SPEECHD_CMD GTK_MODULES

# Inside the session: the accessibility bus, the window manager, speech-dispatcher and
# Orca, each waited for, then the driver, which starts the program. Whatever way the
# driver ends, every process started here is ended by its id.
inner=$(cat <<'EOF'
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_all EXIT
skip() { echo "skipped: $*"; exit 77; }
waited() {  # waited SECONDS COMMAND...: whether COMMAND succeeds within SECONDS
  local end=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do [ $SECONDS -lt $end ] || return 1; sleep 0.1; done
}

"$LAUNCHER" --launch-immediately >"$WORK/logs/at-spi.log" 2>&1 &
pids+=($!)
waited 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.a11y.Bus.GetAddress || skip "the accessibility bus did not start"

openbox --startup "touch $WORK/openbox.ready" >"$WORK/logs/openbox.log" 2>&1 &
pids+=($!)
waited 10 test -e "$WORK/openbox.ready" || skip "openbox did not start"

speech-dispatcher --run-single --timeout 0 --config-dir "$XDG_CONFIG_HOME/speech-dispatcher" \
  --communication-method unix_socket --socket-path "$XDG_RUNTIME_DIR/speechd.sock" \
  --log-dir "$WORK/logs" --pid-file "$WORK/speechd.pid" >"$WORK/logs/speechd.out" 2>&1 &
pids+=($!)
waited 10 test -S "$XDG_RUNTIME_DIR/speechd.sock" || skip "speech-dispatcher did not start"
spd-say --wait --language en "speech check" >/dev/null 2>&1 || true
grep -q 'speech check' "$SPOKEN" || skip "speech-dispatcher's generic module wrote nothing"

# Orca's launcher refuses to start while any Orca of this user runs anywhere on the
# machine (and --replace would kill it): this Orca lives in its own session and buses,
# so the launcher is run with that check answering "none".
"$PYTHON" -c '
import sys
path = "/usr/bin/orca"
scope = {"__name__": "orca_launcher", "__file__": path}
exec(compile(open(path).read(), path, "exec"), scope)
scope["otherOrcas"] = lambda: []
sys.argv = [path] + sys.argv[1:]
sys.exit(scope["main"]())
' --user-prefs "$WORK/orca" $ORCA_DEBUG >"$WORK/logs/orca.out" 2>&1 &
orca_pid=$!
pids+=($orca_pid)
disown "$orca_pid"  # ended by its id below; bash need not tell how
# Orca says that it is on once its speech works.
waited 30 grep -qi 'screen reader on' "$SPOKEN" || {
  kill -0 "$orca_pid" 2>/dev/null || tail -n 20 "$WORK/logs/orca.out"
  skip "Orca did not start speaking"
}

status=0
"$PYTHON" "$DRIVER" "$WORK/app/lanxiu" "$WORK" "$SPOKEN" "$INITIAL" || status=$?
exit $status
EOF
)
# The session runs in a process group of its own, so that a test stopped from outside (a
# timeout, Ctrl+C) ends every process of it and still removes the work folder.
LAUNCHER=$launcher PYTHON=$python DRIVER=$here/orca_driver.py WORK=$work SPOKEN=$spoken \
  INITIAL=$initial ORCA_DEBUG=$orca_debug setsid xvfb-run -a -s '-screen 0 1280x1024x24' \
  dbus-run-session -- bash -c "$inner" &
session=$!
trap 'kill -TERM -- -"$session" 2>/dev/null; wait "$session"; exit 143' TERM INT HUP
status=0
wait "$session" || status=$?
exit $status
