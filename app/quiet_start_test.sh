#!/usr/bin/env bash
# The real program, started as a user starts it, prints nothing of the web engine's
# start-up report on standard error; a user who asks for it with QT_LOGGING_RULES gets it,
# and the toolkit's warnings still get through (an unset XDG_RUNTIME_DIR makes one). The
# engine is the plugin's, beside the program, which the settings file asks for.
#   bash app/quiet_start_test.sh PROGRAM PLUGIN
set -uo pipefail
program=$1 plugin=$2
work=$(mktemp -d /tmp/lanxiu-quiet.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A copy in a folder of its own: its settings (and so its one-instance guard) are its own.
mkdir "$work/program" "$work/home"
cp "$program" "$work/program/lanxiu"
cp "$plugin" "$work/program/"
printf '[HomePage]\r\nView=engine\r\n' >"$work/program/vorna.DAT"

# Starts the copy with the extra environment given, waits until the web engine has started
# its helper process (its report, if any, is written before that) and a moment longer,
# ends it and leaves its standard error in $work/stderr.
run() {
  env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
    QTWEBENGINE_DISABLE_SANDBOX=1 "$@" "$work/program/lanxiu" >/dev/null 2>"$work/stderr" &
  local pid=$! started=
  for _ in $(seq 300); do
    if has_helper "$pid"; then started=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  sleep 1
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  [ -n "$started" ] || { echo "the web engine did not start:"; cat "$work/stderr"; exit 1; }
}
# Whether the process pid has the web engine's helper among its children (read from /proc:
# no procps needed).
has_helper() {
  local stat
  for stat in /proc/[0-9]*/stat; do
    read -r _ comm _ ppid _ <"$stat" 2>/dev/null || continue
    [ "$ppid" = "$1" ] && [ "$comm" = "(QtWebEngineProc)" ] && return 0
  done
  return 1
}
report='qt\.webenginecontext|Init Parameters|browser-subprocess-path'
status=0

run
if grep -Eq "$report" "$work/stderr"; then
  echo "the web engine's report is printed by default:"; cat "$work/stderr"; status=1
fi
grep -q 'XDG_RUNTIME_DIR not set' "$work/stderr" ||
  { echo "a toolkit warning no longer reaches standard error:"; cat "$work/stderr"; status=1; }
echo "by default: $(wc -l <"$work/stderr") lines on standard error"

run QT_LOGGING_RULES=qt.webenginecontext.info=true
lines=$(grep -Ec "$report" "$work/stderr")
[ "$lines" -ge 2 ] || { echo "QT_LOGGING_RULES no longer brings the report back:"; cat "$work/stderr"; status=1; }
echo "asked for with QT_LOGGING_RULES: $(wc -l <"$work/stderr") lines"
exit $status
