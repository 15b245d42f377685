#!/usr/bin/env bash
# Builds what the Windows program links, from Debian 12's own source packages and with
# Debian's mingw-w64 compilers: OpenSSL 3 (libcrypto, static) and Qt 6 (Core, Gui,
# Widgets, Test, the windows and offscreen platform plugins), with the host tools (moc,
# rcc, uic) of Debian's matching qt6-base-dev-tools. Nothing is downloaded from anywhere
# but Debian's archive, and nothing prebuilt from outside Debian is used.
#
#   bash scripts/windows-deps.sh          prints the folder that holds the result
#
# What it changes on the system, through sudo unless run as root:
#   - installs the Debian packages it needs that are missing (scripts/install-packages.sh);
#   - when apt cannot fetch source packages yet, adds deb-src entries for the system's own
#     Debian suites, in /etc/apt/sources.list.d/lanxiu-deb-src.list and
#     lanxiu-deb-src.sources (remove both to undo), and runs apt-get update.
#
# The result lands in a cache outside the clone, which the script creates:
#   $LANXIU_CACHE/windows-deps/<key>/{openssl,qt}
# LANXIU_CACHE is by default /var/cache/lanxiu for root (as in CI) and
# ${XDG_CACHE_HOME:-$HOME/.cache}/lanxiu for anyone else. The key is a hash of what the
# result depends on, gathered in one place below: the source versions, the compilers and
# the configure options; a comment or another change to this script that builds the same
# leaves it alone. A later run with the same key reuses the result; a missing one is built
# afresh (an interrupted build leaves no key folder behind, only its work folder, which
# is redone). LANXIU_JOBS sets the build's parallel jobs (all processors by default). Each
# part prints how long it took. Everything goes to stderr except the last line, the
# folder.
set -euo pipefail
cd "$(dirname "$0")/.."

# apt-get source unpacks with dpkg-source (dpkg-dev); Qt's build uses CMake and Ninja and,
# for its host tools, Debian's own qt6-base-dev-tools of the same version.
packages=(g++-mingw-w64-x86-64-posix dpkg-dev cmake ninja-build perl make
  qt6-base-dev qt6-base-dev-tools)
source scripts/install-packages.sh
install_packages "${packages[@]}" >&2

# The source packages come from the same archives and suites as the binary ones: each
# Debian entry of the system's lists again, as deb-src (with its own Signed-By, which apt
# requires to agree between the two).
if ! apt-get source --print-uris -qq qt6-base >/dev/null 2>&1; then
  sudo=
  [ "$(id -u)" = 0 ] || sudo=sudo
  {
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      if [ -f "$list" ]; then sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' "$list"; fi
    done
  } | $sudo tee /etc/apt/sources.list.d/lanxiu-deb-src.list >/dev/null
  for list in /etc/apt/sources.list.d/*.sources; do
    if [ ! -f "$list" ] || [ "$(basename "$list")" = lanxiu-deb-src.sources ] ||
      ! grep -q 'debian' "$list"; then
      continue
    fi
    sed 's/^Types: deb$/Types: deb-src/' "$list"
    echo
  done | $sudo tee /etc/apt/sources.list.d/lanxiu-deb-src.sources >/dev/null
  $sudo apt-get update >&2
fi

# Root's cache is the system's, as CI has it; anyone else's is their own, which needs no
# rights.
if [ -z "${LANXIU_CACHE:-}" ]; then
  if [ "$(id -u)" = 0 ]; then
    LANXIU_CACHE=/var/cache/lanxiu
  else
    LANXIU_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/lanxiu
  fi
fi
cacheRoot=$LANXIU_CACHE/windows-deps
sourceDir=$cacheRoot/sources
mkdir -p "$sourceDir"
timed() {  # timed LABEL COMMAND...: runs it and prints how long it took
  local label=$1 start=$SECONDS
  shift
  "$@"
  echo "windows-deps: $label took $((SECONDS - start)) s" >&2
}

# The newest source version of a package that the archive serves: the lists may name a
# security update that a mirror does not hold yet. Downloads it into the sources folder
# (kept between runs) unless it is there, and prints the version.
fetch_newest() {
  local package=$1 version
  for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -V -r -u); do
    if [ -f "$sourceDir/${package}_${version#*:}.dsc" ] ||
      (cd "$sourceDir" && apt-get source -qq --download-only "$package=$version") >/dev/null 2>&1; then
      echo "$version"
      return 0
    fi
  done
  echo "no source of $package can be downloaded" >&2
  return 1
}
# How the two are configured. OpenSSL: only libcrypto is used, so no tests, engines,
# modules or shared library; the -posix compiler matches the program's, so that both
# agree on the thread model (the install prefix is added when it runs).
sslOptions=(mingw64 no-shared no-tests no-engine no-module no-legacy --libdir=lib
  CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar
  RANLIB=x86_64-w64-mingw32-ranlib RC=x86_64-w64-mingw32-windres)
# What the program needs and no more: Core, Gui, Widgets and Test (the window tests),
# Network for its local server alone (one running program per user: no SSL, no HTTP),
# the windows platform plugin and the offscreen one, PNG (its pictures) with the
# bundled zlib, PCRE2 and HarfBuzz. The offscreen plugin exists only with FreeType (the
# bundled one; it reads the fonts of QT_QPA_FONTDIR), which the window tests need and
# the program does not use: the windows plugin draws with DirectWrite.
# No ICU: GB18030 comes from Windows' code page 54936.
# direct2d stays on (turning it off breaks the link of qwindows.dll in 6.4.2); without
# OpenGL, dynamicgl must be off too, or qwindows.dll does not compile; Debian's tarball
# lacks wintab, so tablet events are off.
# (The toolchain file and the install prefix are added when it runs.)
qtOptions=(-G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF -DQT_BUILD_MANUAL_TESTS=OFF -DQT_GENERATE_SBOM=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=ON -DFEATURE_localserver=ON -DFEATURE_openssl=OFF
  -DFEATURE_http=OFF -DFEATURE_networkproxy=OFF -DFEATURE_dtls=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF -DFEATURE_freetype=ON
  -DFEATURE_system_freetype=OFF
  -DFEATURE_fontconfig=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=ON
  -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_testlib=ON -DFEATURE_widgets=ON
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_sspi=OFF -DFEATURE_schannel=OFF
  -DFEATURE_pdf=OFF -DFEATURE_sessionmanager=OFF -DFEATURE_accessibility=ON)
# Qt itself is Windows 10 and later; its headers set _WIN32_WINNT to 0x0A00 on their own,
# so this toolchain sets none (an older value breaks winuser.h in Qt's build).
qtToolchain='set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)'
# Raised by hand when the build changes in a way that the options above do not show
# (another make target, a patch to the sources).
recipe=1

start=$SECONDS
qtVersion=$(fetch_newest qt6-base)
sslVersion=$(fetch_newest openssl)
echo "windows-deps: fetching the sources took $((SECONDS - start)) s" >&2
hostQtVersion=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
# moc and rcc must be those of the Qt that is built, or the generated code does not fit.
[ "${hostQtVersion%%+*}" = "${qtVersion%%+*}" ] || {
  echo "qt6-base-dev-tools $hostQtVersion does not match qt6-base $qtVersion" >&2
  exit 1
}
# The cache key: everything that the result depends on, and nothing else (not the
# script's path or text, so that every clone shares the cache and a comment rebuilds
# nothing). The compilers' package versions name a Debian update that --version does not.
keyInputs=$(printf '%s\n' "recipe $recipe" "qt6-base $qtVersion" "openssl $sslVersion" \
  "qt6-base-dev-tools $hostQtVersion" \
  "$(x86_64-w64-mingw32-gcc-posix --version | head -n 1)" \
  "$(x86_64-w64-mingw32-g++-posix --version | head -n 1)" \
  "$(dpkg-query -W -f='${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix \
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev)" \
  "openssl options: ${sslOptions[*]}" "qt options: ${qtOptions[*]}" "qt toolchain:" \
  "$qtToolchain")
key=$(printf '%s\n' "$keyInputs" | sha256sum | cut -c1-16)
done=$cacheRoot/$key
if [ -f "$done/complete" ]; then
  echo "windows-deps: reusing $done (qt6-base $qtVersion, openssl $sslVersion)" >&2
  echo "$done"
  exit 0
fi

# One build of a key at a time: a second run (another clone, another terminal) waits for
# the first and then reuses what it built, instead of deleting its work folder under it.
mkdir -p "$cacheRoot"
exec 9>"$cacheRoot/lock-$key"
flock 9
if [ -f "$done/complete" ]; then
  echo "windows-deps: reusing $done, built meanwhile by another run" >&2
  echo "$done"
  exit 0
fi

work=$cacheRoot/work-$key
rm -rf "$work"
mkdir -p "$work/src" "$work/out"
out=$work/out
unpack() {
  dpkg-source -x "$sourceDir/qt6-base_${qtVersion#*:}.dsc" "$work/src/qt6-base" >/dev/null 2>&1
  dpkg-source -x "$sourceDir/openssl_${sslVersion#*:}.dsc" "$work/src/openssl" >/dev/null 2>&1
}
timed "unpacking the sources" unpack
qtSrc=$work/src/qt6-base
sslSrc=$work/src/openssl

jobs=${LANXIU_JOBS:-$(nproc)}
build_openssl() {
  # Only the libraries are built and installed (build_libs, install_dev).
  (
    cd "$sslSrc"
    ./Configure "${sslOptions[@]}" --prefix="$out/openssl"
    make -j"$jobs" build_libs
    make install_dev
  ) >"$work/openssl.log" 2>&1 || { tail -n 40 "$work/openssl.log" >&2; exit 1; }
}
timed "OpenSSL $sslVersion" build_openssl

printf '%s\n' "$qtToolchain" >"$work/mingw-toolchain.cmake"

configure_qt() {
  cmake -S "$qtSrc" -B "$work/qt-build" -DCMAKE_TOOLCHAIN_FILE="$work/mingw-toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$out/qt" "${qtOptions[@]}" \
    >"$work/qt-configure.log" 2>&1 || { tail -n 60 "$work/qt-configure.log" >&2; exit 1; }
}
build_qt() {
  cmake --build "$work/qt-build" --parallel "$jobs" >"$work/qt-build.log" 2>&1 ||
    { grep -m 20 -B 2 -A 10 'error' "$work/qt-build.log" >&2; tail -n 30 "$work/qt-build.log" >&2; exit 1; }
  cmake --install "$work/qt-build" >"$work/qt-install.log" 2>&1 ||
    { tail -n 30 "$work/qt-install.log" >&2; exit 1; }
}
timed "configuring Qt $qtVersion" configure_qt
timed "building Qt $qtVersion" build_qt

# The key folder appears whole or not at all.
printf '%s\n' "$keyInputs" >"$out/complete"
rm -rf "$done"
mv "$out" "$done"
rm -rf "$work"
echo "windows-deps: built into $done" >&2
echo "$done"
