#!/usr/bin/env bash
# Installs the program's Debian packages into a fresh Debian 12 root, as a user would on a
# new machine, and checks them there as an ordinary user. First lanxiu alone: the installed
# program starts under Xvfb and shows its window 岚岫加密 without loading any of
# QtWebEngine, lanxiu-file's manual pages (English and Chinese) are in place, it gives the
# user a settings file of their own (a copy of the installed one, so the initial password
# works), and lanxiu-file round-trips a file. Then lanxiu-web-engine beside it: the program,
# asked for the engine in the user's settings file, shows its window and starts Chromium's
# helper process. apt installs without recommended packages, so what the program needs
# must be in the Depends; what each install costs is printed from apt's own lines.
#
#   bash packaging/check-package.sh --build-dir BUILD   # packs BUILD with cpack first
#   bash packaging/check-package.sh --deb FILE.deb [--plugin-deb FILE.deb]
#
# Options: --base-tar TAR, a bookworm minbase root packed with tar (made there with
# debootstrap when missing, about two minutes, and reused by later runs; default
# BUILD/package-root-base.tar, or /tmp/lanxiu-package-root-base.tar with --deb);
# --screenshot FILE.png, the screen with the window on it (needs ImageMagick here).
# Needs root (chroot and mount) and apt's network; without root it exits 77 (skipped).
# CTest runs it as the test package_fresh_root (label package).
set -euo pipefail
say() { echo "check-package: $*"; }
die() { say "$*" >&2; exit 1; }

build= deb= plugin= base= screenshot=
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir) build=$(realpath "$2"); shift 2 ;;
    --deb) deb=$(realpath "$2"); shift 2 ;;
    --plugin-deb) plugin=$(realpath "$2"); shift 2 ;;
    --base-tar) base=$(realpath -m "$2"); shift 2 ;;
    --screenshot) screenshot=$(realpath -m "$2"); shift 2 ;;
    *) echo "usage: $0 --build-dir BUILD | --deb FILE.deb [--plugin-deb FILE.deb] [--base-tar TAR] [--screenshot FILE.png]" >&2
       exit 2 ;;
  esac
done
[ -n "$build$deb" ] || die "give --build-dir or --deb"
if [ "$(id -u)" != 0 ]; then say "skipped: needs root for chroot and mount"; exit 77; fi

if [ -z "$deb" ]; then
  say "packing $build"
  rm -rf "$build/packages"
  (cd "$build" && cpack -G DEB -B "$build/packages" >"$build/packages.log" 2>&1) \
    || { tail -n 20 "$build/packages.log" >&2; die "cpack failed"; }
  deb=$(ls "$build"/packages/lanxiu_*.deb)
  plugin=$(ls "$build"/packages/lanxiu-web-engine_*.deb 2>/dev/null || true)
fi
[ -f "$deb" ] || die "no package $deb"
base=${base:-${build:-/tmp}/$([ -n "$build" ] && echo package-root-base.tar || echo lanxiu-package-root-base.tar)}

work=$(mktemp -d /tmp/lanxiu-package.XXXXXX)
root=$work/root
mounts_under_root() { awk -v r="$root/" 'index($5, r) == 1 { print $5 }' /proc/self/mountinfo | sort -r; }
cleanup() {
  local rc=$? p m
  trap - EXIT INT TERM
  for p in /proc/[0-9]*; do   # whatever still runs inside the root (the program, Xvfb)
    case $(readlink "$p/root" 2>/dev/null) in "$root"|"$root"/*) kill -9 "${p#/proc/}" 2>/dev/null || true ;; esac
  done
  sleep 0.5
  for m in $(mounts_under_root); do umount "$m" 2>/dev/null || umount -l "$m"; done
  if [ -z "$(mounts_under_root)" ]; then rm -rf --one-file-system "$work"; else say "left mounted: $work" >&2; fi
  exit "$rc"
}
trap cleanup EXIT; trap 'exit 130' INT; trap 'exit 143' TERM
in_root() { chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

# The fresh root: debootstrap's minbase, with apt set up as on this machine (its sources
# and its Acquire options, such as a proxy; never credentials).
make_base() {
  local b=$work/base mirror proxy f
  command -v debootstrap >/dev/null || die "debootstrap is missing (apt-get install debootstrap)"
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '/^URIs:/ { for (i = 2; i <= NF; i++) print $i }' | grep -v security | head -n 1 || true)
  [ -n "$mirror" ] || mirror=$(sed -E 's/\[[^]]*\]//' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk '$1 == "deb" { print $2 }' | grep -v security | head -n 1 || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  case $mirror in *@*) die "the mirror needs credentials; not handled" ;; esac
  proxy=
  eval "$(apt-config shell proxy Acquire::http::Proxy)"
  say "making the base root with debootstrap from $mirror (once; kept in $base)"
  http_proxy=${proxy:-${http_proxy:-}} debootstrap --variant=minbase bookworm "$b" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log" >&2; die "debootstrap failed"; }
  rm -f "$b/etc/apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && cp "$f" "$b$f"
  done
  for f in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
    [ -f "$f" ] && grep -qE '^[[:space:]]*Acquire' "$f" && ! grep -q Invoke "$f" && cp "$f" "$b$f"
  done
  chroot "$b" apt-get clean
  rm -rf "$b/var/lib/apt/lists"/*
  mkdir -p "$b/var/lib/apt/lists/partial"
  tar -C "$b" --numeric-owner -cf "$base.tmp" . && mv -f "$base.tmp" "$base"
  rm -rf --one-file-system "$b"
}
[ -f "$base" ] || make_base
mkdir "$root"
tar -C "$root" --numeric-owner -xpf "$base"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
for m in proc sys dev dev/pts; do
  mount --bind "/$m" "$root/$m" && mount --make-private "$root/$m"
done
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"

# Installs the package file $1 (copied into the root as $2) and says what apt fetched and
# what the disk gave for it.
install_deb() {
  cp "$1" "$root/tmp/$2"
  in_root env DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends "/tmp/$2" \
    >"$work/apt-$2.log" 2>&1 || { tail -n 30 "$work/apt-$2.log" >&2; die "$2 did not install"; }
  cat "$work/apt-$2.log" >>"$work/apt.log"
  say "apt for $(basename "$1"): $(grep -E '^(Need to get|After this operation)' "$work/apt-$2.log" | tr '\n' ' ')"
}
say "installing $(basename "$deb") with the dependencies that it names, and nothing recommended"
in_root apt-get -q update >"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log" >&2; die "apt-get update failed"; }
# The defaults of the types that a desktop opens every day, before and after: the menu
# entry offers the program for every file and folder, and must take no type's default. A
# desktop names its file manager the default for folders in its own list, as GNOME's and
# KDE's do; a stand-in file manager does so here.
mimeTools=(xdg-utils desktop-file-utils shared-mime-info)
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends "${mimeTools[@]}" \
  >>"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log" >&2; die "could not install ${mimeTools[*]}"; }
printf '[Desktop Entry]\nType=Application\nName=Files\nExec=true %%U\nMimeType=inode/directory;\n' \
  >"$root/usr/share/applications/stand-in-files.desktop"
printf '[Default Applications]\ninode/directory=stand-in-files.desktop\n' >"$root/usr/share/applications/mimeapps.list"
in_root update-desktop-database /usr/share/applications
commonTypes=(inode/directory text/plain image/jpeg image/png application/pdf application/zip
  application/vnd.openxmlformats-officedocument.wordprocessingml.document)
defaults_of() { for type in "${commonTypes[@]}"; do printf '%s=%s\n' "$type" "$(in_root xdg-mime query default "$type")"; done; }
defaultsBefore=$(defaults_of)
install_deb "$deb" lanxiu.deb
defaultsAfter=$(defaults_of)
[ "$defaultsBefore" = "$defaultsAfter" ] ||
  die "installing lanxiu changed the defaults: $(diff <(echo "$defaultsBefore") <(echo "$defaultsAfter") | tr '\n' ' ')"
grep -q 'org.lanxiu.Lanxiu.desktop' <<<"$defaultsAfter" && die "lanxiu became a default: $defaultsAfter"
offered=$(in_root grep -h '^inode/directory=\|^application/octet-stream=' /usr/share/applications/mimeinfo.cache | tr '\n' ' ')
grep -q 'org.lanxiu.Lanxiu.desktop' <<<"$offered" || die "the menu entry is not offered for files and folders: $offered"
say "offered for every file and folder ($offered), and no common type's default changed: $(tr '\n' ' ' <<<"$defaultsAfter")"
webEngine=$(in_root dpkg-query -W -f '${binary:Package}\n' | grep -i webengine || true)
[ -z "$webEngine" ] || die "lanxiu alone brought QtWebEngine: $webEngine"
missing=$(in_root ldd /usr/lib/lanxiu/lanxiu /usr/bin/lanxiu-file | grep 'not found' || true)
[ -z "$missing" ] || die "libraries missing after the install: $missing"
# `man lanxiu-file` in English, and in Chinese where the locale is Chinese.
for page in /usr/share/man/man1/lanxiu-file.1.gz /usr/share/man/zh_CN/man1/lanxiu-file.1.gz; do
  gzip -t "$root$page" 2>/dev/null || die "the manual page $page is missing or damaged"
done

# The tools of the check itself: a display, a way to find the window and, on request, to
# take a picture of it.
tools=(xvfb xauth xdotool)
[ -z "$screenshot" ] || tools+=(x11-apps)
in_root env DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends "${tools[@]}" \
  >>"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log" >&2; die "could not install ${tools[*]}"; }

in_root useradd --create-home --shell /bin/bash tester
mkdir -p -m 1777 "$root/tmp/.X11-unix"
# Chromium, behind the web view, runs its pages in a sandbox made of user namespaces,
# which the kernel refuses inside a chroot. This root is one, so the sandbox is turned off
# for this check (and only here); on a real machine it is on.
sandbox=()
if ! in_root runuser -u tester -- unshare --user true 2>/dev/null; then
  say "no user namespaces inside this chroot: the web view's sandbox is off for the check"
  sandbox=(QTWEBENGINE_DISABLE_SANDBOX=1)
fi

cat >"$root/tmp/start-lanxiu.sh" <<'INNER'
# Runs as the ordinary user on Xvfb's display.
set -u
lanxiu >"$HOME/lanxiu.log" 2>&1 &
program=$!
# Asked again until it answers: a search may fail while the program makes and drops its
# first windows.
window=
for _ in $(seq 120); do
  window=$(xdotool search --onlyvisible --classname lanxiu 2>/dev/null | head -n 1) || true
  [ -z "$window" ] || break
  sleep 1
done
status=0
if [ -z "$window" ]; then
  echo "no window of lanxiu appeared"; status=1
else
  title=$(xdotool getwindowname "$window")
  echo "window $window: $title"
  [ "$title" = 岚岫加密 ] || { echo "the window's title is not 岚岫加密"; status=1; }
  if [ -n "${EXPECT_ENGINE:-}" ]; then
    # The engine starts after the window's first paint: its helper, a child of the program.
    helper=
    for _ in $(seq 60); do
      for stat in /proc/[0-9]*/stat; do
        read -r _ comm _ ppid _ <"$stat" 2>/dev/null || continue
        [ "$ppid" = "$program" ] && [ "$comm" = "(QtWebEngineProc)" ] && helper=1
      done
      [ -z "$helper" ] || break
      sleep 1
    done
    [ -n "$helper" ] && echo "the web engine's helper runs" || { echo "the web engine did not start"; status=1; }
  else
    # The program is no dumpable process (it keeps passwords out of core files): only
    # root reads its map, and the run as root checks it.
    maps=$(cat "/proc/$program/maps" 2>/dev/null) || true
    if [ -z "$maps" ]; then
      echo "(its memory map is not readable as $(id -un): checked in the run as root)"
    elif grep -q WebEngine <<<"$maps"; then
      echo "the light view's program loaded QtWebEngine"; status=1
    else
      echo "no QtWebEngine in the program's memory"
    fi
  fi
  # The web view paints its page a moment after the window shows.
  [ -z "${SCREENSHOT:-}" ] || { sleep 8; xwd -root -silent >"$HOME/screen.xwd"; }
fi
kill -0 "$program" 2>/dev/null || { echo "lanxiu is no longer running"; status=1; }
kill "$program" 2>/dev/null; wait "$program" 2>/dev/null
exit $status
INNER
say "starting the installed program as the user tester under Xvfb"
if ! in_root runuser -u tester -- env -i HOME=/home/tester USER=tester LOGNAME=tester \
    PATH=/usr/bin:/bin LANG=C.UTF-8 SCREENSHOT="$screenshot" "${sandbox[@]}" \
    xvfb-run -a -s '-screen 0 1280x1024x24' bash /tmp/start-lanxiu.sh; then
  say "the program's output:"; cat "$root/home/tester/lanxiu.log" >&2
  die "the installed program did not show its window"
fi
if [ -n "$screenshot" ]; then
  convert "xwd:$root/home/tester/screen.xwd" "$screenshot" && say "screenshot: $screenshot"
fi

# The program's folder is the system's: the user's settings file is a copy of the installed one.
seeded=$root/home/tester/.local/share/lanxiu/vorna.DAT
[ -f "$seeded" ] || die "no settings file of the user's own at ${seeded#"$root"}"
cmp -s "$seeded" "$root/usr/lib/lanxiu/vorna.DAT" || die "the user's settings file is no copy of the installed one"
[ "$(stat -c %u "$seeded")" = "$(in_root id -u tester)" ] || die "the user's settings file is not the user's"
say "the user's settings file: ${seeded#"$root"}"

# Root could write the program's folder, but it is the system's all the same: root's
# settings are its own copy too, and the program starts (the web view takes its light form
# where Chromium refuses root).
say "starting the installed program as root"
installedFiles=$(ls -A "$root/usr/lib/lanxiu")
if ! in_root env -i HOME=/root USER=root LOGNAME=root PATH=/usr/bin:/bin LANG=C.UTF-8 \
    xvfb-run -a -s '-screen 0 1280x1024x24' bash /tmp/start-lanxiu.sh; then
  say "the program's output:"; cat "$root/root/lanxiu.log" >&2
  die "the installed program did not show its window as root"
fi
[ -f "$root/root/.local/share/lanxiu/vorna.DAT" ] || die "root's settings file is not its own"
[ "$(ls -A "$root/usr/lib/lanxiu")" = "$installedFiles" ] || die "running as root wrote into /usr/lib/lanxiu"
say "as root too: its own settings file, nothing written beside the program"

in_root runuser -u tester -- bash -c '
  set -e; cd "$HOME"
  printf "%s\n" "口令 1" | lanxiu-file encrypt /etc/os-release os-release.lx
  printf "%s\n" "口令 1" | lanxiu-file decrypt os-release.lx os-release
  cmp /etc/os-release os-release' >"$work/cli.log" 2>&1 || { cat "$work/cli.log" >&2; die "lanxiu-file failed"; }
say "lanxiu-file round-trips a file"

if [ -n "$plugin" ]; then
  say "installing $(basename "$plugin") beside it"
  install_deb "$plugin" lanxiu-web-engine.deb
  # The built-in page is the light view's even now; the user asks for the engine.
  printf '[HomePage]\r\nView=engine\r\n' >>"$seeded"
  say "starting the program with the engine, as the user tester under Xvfb"
  if ! in_root runuser -u tester -- env -i HOME=/home/tester USER=tester LOGNAME=tester \
      PATH=/usr/bin:/bin LANG=C.UTF-8 EXPECT_ENGINE=1 "${sandbox[@]}" \
      xvfb-run -a -s '-screen 0 1280x1024x24' bash /tmp/start-lanxiu.sh; then
    say "the program's output:"; cat "$root/home/tester/lanxiu.log" >&2
    die "the program with the web engine did not show its window or start the engine"
  fi
else
  say "no lanxiu-web-engine package given: the engine is not checked"
fi
say "passed"
