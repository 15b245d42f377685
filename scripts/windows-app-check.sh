#!/usr/bin/env bash
# Checks the Windows program that scripts/windows-build.sh made, under Wine on Xvfb, as a
# Chinese Windows user would meet it (code page 936, as Wine derives it from zh_CN):
#  0. both program files carry their manifest (as the invoker, Windows 10 and 11, per
#     monitor DPI v2, long paths);
#  1. containers cross between Linux and Windows both ways, byte-identical, with an ASCII
#     and a GB18030 password piped in the console's code page; a password that differs
#     only in its ASCII part is refused both ways; a Chinese password typed in a console
#     opens a Linux container, and the console shows the outcome in Chinese; a decrypt
#     ended by force leaves no file behind;
#  2. the real lanxiu.exe shows its 831x601 window, a second start hands over to it and
#     ends, it encrypts a file through the window
#     (typed with xdotool) into a container that the Linux lanxiu-file opens, and
#     decrypts a Linux container through the window; its screenshot is kept;
#  3. the installer installs silently (/S) into Program Files with its Start-menu entry,
#     uninstaller, readme and licence, the installed program starts, neither the
#     installer nor the uninstaller touches it while it runs (exit status 3), the
#     uninstaller names a folder still locked and stops when asked to, then removes it; the same for the current user alone (/CurrentUser).
#   bash scripts/windows-app-check.sh      (after setup.sh windows and a Linux build)
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(wine wine64 xvfb xauth xdotool imagemagick locales fonts-arphic-uming
  fonts-arphic-ukai fonts-wqy-microhei icoutils)
source scripts/install-packages.sh
install_packages "${packages[@]}"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win-app/CMakeCache.txt)
dist=$PWD/build-win-app/dist
folder=$dist/lanxiu-$version-windows-x64
linuxTool=$PWD/build/cli/lanxiu-file
[ -x "$folder/lanxiu.exe" ] || { echo "no Windows program: run bash scripts/setup.sh windows" >&2; exit 1; }
[ -x "$linuxTool" ] || { echo "no Linux lanxiu-file: build the Linux program first" >&2; exit 1; }

work=$(mktemp -d /tmp/lanxiu-wine.XXXXXX)
display=:$((90 + RANDOM % 100))
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
[ -z "${LANXIU_KEEP_WINE:-}" ] || trap - EXIT
export WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree=d;mshtml=d"
# A Chinese Windows: Wine takes ANSI and console code page 936 from a zh_CN locale, and
# names files in the locale's character set, so the locale must exist (UTF-8, so that
# Chinese file names can).
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  sudo=
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
"$wine" wineboot --init >/dev/null 2>&1

# --- 0. what Windows reads before each program starts -----------------------------------
for program in lanxiu lanxiu-file; do
  manifest=$(wrestool -x --raw -t 24 -n 1 "$folder/$program.exe" 2>/dev/null | tr -d '\r' || true)
  missing=
  for wanted in 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' \
      '>PerMonitorV2<' '>true/pm<' '<longPathAware [^>]*>true<' "name=\"Lanxiu.$program\""; do
    grep -q -- "$wanted" <<<"$manifest" || missing="$missing $wanted"
  done
  if [ -z "$missing" ]; then pass "$program.exe has its manifest"; else fail "$program.exe's manifest lacks$missing"; fi
done

# --- 1. containers both ways ----------------------------------------------------------
cd "$work"
head -c 3000017 /dev/urandom >plain.bin
exe=$folder/lanxiu-file.exe
for password in 'Pass-123' '密码abc'; do
  gbk=$(printf '%s\n' "$password" | iconv -f UTF-8 -t GB18030)
  other=$(printf '%s\n' "${password%???}xyz" | iconv -f UTF-8 -t GB18030)
  rm -f w.lx l.lx w.out l.out x.out
  printf '%s\n' "$gbk" | "$wine" "$exe" encrypt plain.bin w.lx >/dev/null 2>&1
  printf '%s\n' "$password" | LC_ALL=C.UTF-8 "$linuxTool" decrypt w.lx l.out >/dev/null 2>&1
  if cmp -s plain.bin l.out; then pass "Windows -> Linux, password $password"; else fail "Windows -> Linux, password $password"; fi
  printf '%s\n' "$password" | LC_ALL=C.UTF-8 "$linuxTool" encrypt plain.bin l.lx >/dev/null 2>&1
  printf '%s\n' "$gbk" | "$wine" "$exe" decrypt l.lx w.out >/dev/null 2>&1
  if cmp -s plain.bin w.out; then pass "Linux -> Windows, password $password"; else fail "Linux -> Windows, password $password"; fi
  printf '%s\n' "$other" | "$wine" "$exe" decrypt l.lx x.out >/dev/null 2>&1 && status=0 || status=$?
  if [ "$status" = 10 ] && [ ! -e x.out ]; then pass "the ASCII part counts on Windows ($password)"; else fail "a changed ASCII part opened on Windows ($password, status $status)"; fi
done

# A path past the 260 characters at which Windows' plain calls stop: a container made and
# opened there by lanxiu-file, each file reached by its full Windows path.
deep=long
for part in a b c d e f g; do deep="$deep/$(head -c 48 /dev/zero | tr '\0' "$part")"; done
mkdir -p "$deep"
cp plain.bin "$deep/plain.bin"
deepWin="Z:${work//\//\\}\\${deep//\//\\}"
printf 'Pass-123\n' | "$wine" "$exe" encrypt "$deepWin\\plain.bin" "$deepWin\\plain.lx" >/dev/null 2>&1 || true
printf 'Pass-123\n' | "$wine" "$exe" decrypt "$deepWin\\plain.lx" "$deepWin\\back.bin" >/dev/null 2>&1 || true
if cmp -s plain.bin "$deep/back.bin" && [ "${#deepWin}" -gt 340 ]; then
  pass "lanxiu-file encrypts and decrypts under a ${#deepWin}-character path"
else
  fail "lanxiu-file under a ${#deepWin}-character path: $(ls "$deep" | tr '\n' ' ')"
fi

# A password typed in a Windows console (Wine makes one of the pseudo-terminal that
# `script` gives it, and reads the keys in the locale's UTF-8) opens the container that
# the same characters made on Linux, and the outcome shows as Chinese text, not as its
# UTF-8 bytes read in code page 936.
rm -f l.lx w.out console.log
printf '%s\n' '密码abc' | LC_ALL=C.UTF-8 "$linuxTool" encrypt plain.bin l.lx >/dev/null 2>&1
(sleep 5; printf '密码abc\r'; sleep 20) |
  timeout 60 script -qec "'$wine' '$exe' decrypt l.lx w.out" /dev/null >console.log 2>&1 || true
if cmp -s plain.bin w.out; then pass "a password typed in a Windows console opens a Linux container"; else fail "a password typed in a Windows console did not open a Linux container"; fi
if grep -q '解密：创建解密文件成功！' console.log; then pass "the console shows the outcome in Chinese"; else fail "the console did not show the outcome as Chinese text"; fi

# A decrypt ended by force, as from the Task Manager, leaves no part of the plain content:
# the file being written goes with the process.
head -c 400000000 /dev/zero >big.bin
printf 'Pass-123\n' | LC_ALL=C.UTF-8 "$linuxTool" encrypt big.bin big.lx >/dev/null 2>&1
rm -f big.bin
mkdir -p forced
(printf 'Pass-123\n' | "$wine" "$exe" decrypt big.lx forced/big.bin >/dev/null 2>&1 || true) &
seen=
for _ in $(seq 200); do
  seen=$(find forced -name '.lanxiu-*.tmp' -size +1M 2>/dev/null | head -n 1)
  [ -z "$seen" ] || break
  sleep 0.1
done
size=$(stat -c %s "$seen" 2>/dev/null || echo 0)
pkill -KILL -f 'lanxiu-file.exe decrypt big.lx' || true
wait
sleep 2
left=$(ls -A forced)
if [ -n "$seen" ] && [ -z "$left" ]; then
  pass "a decrypt ended by force leaves nothing (its file had $size bytes)"
else
  fail "a decrypt ended by force: the file being written was ${seen:-never seen}, left: ${left:-nothing}"
fi
rm -rf forced big.lx

# --- 2. the window ----------------------------------------------------------------------
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 2
cp -r "$folder" app
# start_program PROGRAM.exe: starts it and prints its visible window, empty when none
# shows within a minute.
start_program() {
  "$wine" "$1" >>"$work/programs.log" 2>&1 &
  disown
  local found=
  for _ in $(seq 60); do
    found=$(xdotool search --onlyvisible --class lanxiu 2>/dev/null | head -n 1 || true)
    [ -z "$found" ] || break
    sleep 1
  done
  echo "$found"
}
window=$(start_program app/lanxiu.exe)
sleep 5
geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p' || true)
if [ "$geometry" = 831x601 ]; then pass "the window shows at 831x601"; else fail "the window is '$geometry', not 831x601"; fi
# Centred on the 1280x1024 screen, which has no taskbar under Wine alone.
read -r left top < <(xdotool getwindowgeometry "$window" 2>/dev/null |
  sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p' || true)
if [ "${left:-}" = 224 ] && [ "${top:-}" = 211 ]; then
  pass "the window opens centred on the screen"
else
  fail "the window opens at '${left:-?},${top:-?}', not centred at 224,211"
  left=${left:-224} top=${top:-211}
fi
# A second start hands over to the first and ends.
if timeout 60 "$wine" app/lanxiu.exe >/dev/null 2>&1; then second=0; else second=$?; fi
windows=$(xdotool search --onlyvisible --class lanxiu 2>/dev/null | wc -l || true)
if [ "$second" = 0 ] && [ "$windows" = 1 ]; then pass "a second start hands over and ends"; else fail "a second start: status $second, $windows windows"; fi
import -window root shot.png
convert shot.png -crop "831x601+$left+$top" +repage "$dist/windows-file-page.png"
# Each control by its place on the page, from the window's top-left corner.
at() { xdotool mousemove $((left + $1)) $((top + $2)) click 1; sleep 0.3; }
fill() {  # fill X Y TEXT: a click into a box, its old text away, the new typed
  at "$1" "$2"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 "$3"
}
save_as() {  # the save dialog that the command opens: its proposed name replaced by a typed one, then Enter
  sleep 3
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  sleep 4
}
head -c 200003 /dev/urandom >gui.bin
fill 253 156 "Z:${work//\//\\}\\gui.bin"
fill 172 183 'abc123'
fill 412 183 'abc123'
at 176 437
save_as "Z:${work//\//\\}\\gui.lx"
printf 'abc123\n' | LC_ALL=C.UTF-8 "$linuxTool" decrypt gui.lx gui.out >/dev/null 2>&1 || true
if cmp -s gui.bin gui.out; then pass "encrypted through the window, opened on Linux"; else fail "the window's encrypt"; fi
printf 'abc123\n' | LC_ALL=C.UTF-8 "$linuxTool" encrypt gui.bin linux.lx >/dev/null 2>&1
fill 253 156 "Z:${work//\//\\}\\linux.lx"
fill 172 183 'abc123'
at 416 437
save_as "Z:${work//\//\\}\\gui-back.bin"
if cmp -s gui.bin gui-back.bin; then pass "a Linux container decrypted through the window"; else fail "the window's decrypt"; fi
# The same long path typed into the file box, for an encrypt and a decrypt. The results go
# to short names: Wine's own save dialog takes no typed path past 260 characters (it
# ignores Return), and its list stays empty for such a folder.
cp gui.bin "$deep/gui.bin"
fill 253 156 "$deepWin\\gui.bin"
fill 172 183 'abc123'
fill 412 183 'abc123'
at 176 437
save_as "Z:${work//\//\\}\\gui-deep.lx"
printf 'abc123\n' | LC_ALL=C.UTF-8 "$linuxTool" decrypt gui-deep.lx gui-deep.out >/dev/null 2>&1 || true
cp linux.lx "$deep/linux.lx"
fill 253 156 "$deepWin\\linux.lx"
fill 172 183 'abc123'
at 416 437
save_as "Z:${work//\//\\}\\gui-deep-back.bin"
if cmp -s gui.bin gui-deep.out && cmp -s gui.bin gui-deep-back.bin; then
  pass "the window encrypts and decrypts a file under a ${#deepWin}-character typed path"
else
  fail "the window under a ${#deepWin}-character typed path: encrypt $(cmp -s gui.bin gui-deep.out && echo ok || echo failed), decrypt $(cmp -s gui.bin gui-deep-back.bin && echo ok || echo failed)"
fi
wineserver -k 2>/dev/null || true
sleep 1

# --- 3. the installer -------------------------------------------------------------------
setup=$dist/lanxiu-$version-windows-x64-setup.exe
installed=$WINEPREFIX/drive_c/Program\ Files/Lanxiu
menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/岚岫加密.lnk
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Lanxiu'
# wait_for CONDITION...: the installer and the uninstaller may still be at work when
# their first process returns (the uninstaller runs from a copy of itself).
wait_for() { for _ in $(seq 30); do "$@" && return 0; sleep 1; done; return 1; }
installed_all() { [ -f "$installed/uninstall.exe" ] && [ -f "$menu" ]; }
"$wine" "$setup" /S >/dev/null 2>&1 || true
wait_for installed_all || true
if [ -f "$installed/lanxiu.exe" ] && installed_all; then
  pass "installed into Program Files with its Start-menu entry and uninstaller"
else
  fail "the silent install"
fi
if [ -f "$installed/README.txt" ] && grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$installed/LICENSE.txt" 2>/dev/null; then
  pass "the readme and the licence are installed"
else
  fail "no README.txt or LICENSE.txt with the licences' texts in the installed folder"
fi
entry=$("$wine" reg query "HKLM\\$key" 2>/dev/null | tr -d '\r' || true)
if grep -q 'EstimatedSize.*REG_DWORD.*0x[1-9a-f]' <<<"$entry" && grep -q 'URLInfoAbout.*home.html' <<<"$entry" &&
  grep -q 'InstallMode.*AllUsers' <<<"$entry"; then
  pass "the uninstall entry gives the size, the help page and the install mode"
else
  fail "the uninstall entry: $entry"
fi
# Explorer's entry on files and on folders, in the machine's classes.
verbs_of() {  # verbs_of HKLM|HKCU: the two commands, one a line, empty where missing
  for kind in '*' Directory; do
    "$wine" reg query "$1\\Software\\Classes\\$kind\\shell\\Lanxiu\\command" /ve 2>/dev/null |
      tr -d '\r' | LC_ALL=C sed -n 's/.*REG_SZ *//p'
  done
}
commands=$(verbs_of HKLM)
if [ "$(grep -c 'Lanxiu\\lanxiu.exe" -- "%1"$' <<<"$commands")" = 2 ]; then
  pass "the installer adds 用岚岫加密 to Explorer's menu of files and folders"
else
  fail "Explorer's entries after the install: '$commands'"
fi
# Started as Explorer's entry starts it (the entry's own command, %1 a file), and again
# by a second start of the entry with another file, which hands it over: the file box
# holds the second file, which an encrypt through the window then takes.
verb=$(head -n 1 <<<"$commands")
head -c 30011 /dev/urandom >verb-first.bin
head -c 30013 /dev/urandom >verb-second.bin
# As Explorer does: the program that the command names, with its arguments and the file
# in place of %1 (the grep above checked that they are -- "%1").
verbProgram=$(sed 's/^"\([^"]*\)".*/\1/' <<<"$verb")
run_verb() { "$wine" "$verbProgram" -- "$1" >>"$work/programs.log" 2>&1 & }
run_verb "Z:${work//\//\\}\\verb-first.bin"
started=
for _ in $(seq 60); do
  started=$(xdotool search --onlyvisible --class lanxiu 2>/dev/null | head -n 1 || true)
  [ -z "$started" ] || break
  sleep 1
done
sleep 5
if [ -n "$started" ]; then pass "the installed program starts through Explorer's entry"; else fail "the installed program did not show its window"; fi
run_verb "Z:${work//\//\\}\\verb-second.bin"
sleep 6
import -window root "$dist/windows-handed-over.png"
fill 172 183 'abc123'
fill 412 183 'abc123'
at 176 437
save_as "Z:${work//\//\\}\\verb.lx"
printf 'abc123\n' | LC_ALL=C.UTF-8 "$linuxTool" decrypt verb.lx verb.out >/dev/null 2>&1 || true
if cmp -s verb-second.bin verb.out; then
  pass "a second start through the entry hands its file over to the running window"
else
  fail "the file handed over through Explorer's entry was not the one encrypted"
fi
# Neither the installer nor the uninstaller touches a running program: a silent run ends
# with status 3, the program file keeps its (aged) time and every file stays.
touch -d 2001-01-01 "$installed/lanxiu.exe"
"$wine" "$setup" /S >/dev/null 2>&1 && status=0 || status=$?
if [ "$status" = 3 ] && [ "$(stat -c %Y "$installed/lanxiu.exe")" = "$(date -d 2001-01-01 +%s)" ]; then
  pass "a silent install while the program runs ends with status 3 and replaces nothing"
else
  fail "a silent install while the program runs: status $status, lanxiu.exe $(stat -c %y "$installed/lanxiu.exe")"
fi
# _?= runs the uninstaller in place, so that its own status is the one returned. It must
# stand unquoted at the end of the command line: Wine would quote a folder with a blank,
# so the folder's short name stands in.
inPlace='_?=C:\PROGRA~1\Lanxiu'
"$wine" "C:\\Program Files\\Lanxiu\\uninstall.exe" /S "$inPlace" >/dev/null 2>&1 &&
  status=0 || status=$?
if [ "$status" = 3 ] && [ -f "$installed/Qt6Core.dll" ] && [ -f "$menu" ]; then
  pass "a silent uninstall while the program runs ends with status 3 and removes nothing"
else
  fail "a silent uninstall while the program runs: status $status, left $(ls "$installed" 2>/dev/null | wc -l) files"
fi
wineserver -k 2>/dev/null || true
sleep 1
# A folder still locked, in the program's list of them: the uninstaller names it and
# offers to stop (its default button, No), and stops when told to.
locked='资料.{20D04FE0-3AEA-1069-A2D8-08002B30309D}'
settings=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/lanxiu
mkdir -p "$settings" "$WINEPREFIX/drive_c/$locked"
printf 'C:\\%s\r\nC:\\gone.{20D04FE0-3AEA-1069-A2D8-08002B30309D}\r\n' "$locked" |
  iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$settings/locked-folders.txt"
"$wine" "C:\\Program Files\\Lanxiu\\uninstall.exe" "$inPlace" >/dev/null 2>&1 &
asking=$!
question=
for _ in $(seq 30); do
  question=$(xdotool search --onlyvisible --name '卸载' 2>/dev/null | head -n 1 || true)
  [ -z "$question" ] || break
  sleep 1
done
sleep 1
import -window root "$dist/windows-uninstall-locked.png"
xdotool key Return
wait "$asking" || true
if [ -n "$question" ] && [ -f "$installed/Qt6Core.dll" ] && [ -f "$menu" ]; then
  pass "the uninstaller names a folder still locked and stops when the user chooses No"
else
  fail "the uninstaller with a folder still locked (question window '${question}')"
fi
rm -rf "$settings/locked-folders.txt" "$WINEPREFIX/drive_c/$locked"
"$wine" "C:\\Program Files\\Lanxiu\\uninstall.exe" /S >/dev/null 2>&1 || true
wait_for eval '[ ! -e "$installed/lanxiu.exe" ]' || true
sleep 1
if [ ! -e "$installed" ] && [ ! -e "$menu" ] && ! "$wine" reg query "HKLM\\$key" >/dev/null 2>&1 &&
  [ -z "$(verbs_of HKLM)" ]; then
  pass "the uninstaller removed it, Explorer's entries included"
else
  fail "the uninstall left $(ls "$installed" 2>/dev/null | tr '\n' ' ')"
fi

# For the current user alone: under the user's own programs folder, with the entry in
# HKCU, and nothing in the machine's places.
mine=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Lanxiu
"$wine" "$setup" /S /CurrentUser >/dev/null 2>&1 || true
wait_for eval '[ -f "$mine/uninstall.exe" ]' || true
if [ -f "$mine/lanxiu.exe" ] && "$wine" reg query "HKCU\\$key" >/dev/null 2>&1 &&
  ! "$wine" reg query "HKLM\\$key" >/dev/null 2>&1 && [ ! -e "$installed" ] &&
  [ "$(verbs_of HKCU | grep -c 'Programs\\Lanxiu\\lanxiu.exe" -- "%1"$')" = 2 ] && [ -z "$(verbs_of HKLM)" ]; then
  pass "installed for the current user into AppData\\Local\\Programs"
else
  fail "the install for the current user (folder $(ls "$mine" 2>/dev/null | wc -l) files)"
fi
"$wine" "$mine/uninstall.exe" /S >/dev/null 2>&1 || true
wait_for eval '[ ! -e "$mine/lanxiu.exe" ]' || true
sleep 1
if [ ! -e "$mine" ] && ! "$wine" reg query "HKCU\\$key" >/dev/null 2>&1 && [ -z "$(verbs_of HKCU)" ]; then
  pass "the current user's uninstaller removed it, Explorer's entries included"
else
  fail "the current user's uninstall left $(ls "$mine" 2>/dev/null | tr '\n' ' ')"
fi

# The portable program changes the registry only when asked, and takes away what it added.
wineserver -k 2>/dev/null || true
# Started without a console (as from a shortcut), the program says what it did in a
# message box, which Return closes.
told() {  # told OPTION: runs the portable program with it; its exit status
  "$wine" "$work/app/lanxiu.exe" "$1" >/dev/null 2>&1 &
  local running=$! box=
  for _ in $(seq 30); do
    box=$(xdotool search --onlyvisible --name '岚岫加密' 2>/dev/null | head -n 1 || true)
    [ -z "$box" ] || break
    sleep 1
  done
  [ -z "$box" ] || { xdotool windowactivate --sync "$box" 2>/dev/null || true; xdotool key Return; }
  wait "$running"
}
told --add-explorer-entries && added=0 || added=$?
commands=$(verbs_of HKCU)
told --remove-explorer-entries && removed=0 || removed=$?
if [ "$added" = 0 ] && [ "$removed" = 0 ] && [ "$(grep -c 'lanxiu.exe" -- "%1"$' <<<"$commands")" = 2 ] &&
  [ -z "$(verbs_of HKCU)" ]; then
  pass "the portable program adds Explorer's entries when asked, and takes them away"
else
  fail "the portable program's entries: add $added, remove $removed, '$commands', left '$(verbs_of HKCU)'"
fi

echo "screenshot: $dist/windows-file-page.png"
[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed"
