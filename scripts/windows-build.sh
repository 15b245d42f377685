#!/usr/bin/env bash
# Builds the Windows program, lanxiu.exe and lanxiu-file.exe, with mingw-w64 against the
# OpenSSL and Qt that scripts/windows-deps.sh builds from Debian's sources (cached), and
# ships it the way Windows users expect:
#   build-win-app/dist/lanxiu-<version>-windows-x64/      the portable folder
#   build-win-app/dist/lanxiu-<version>-windows-x64.zip   the same, zipped
#   build-win-app/dist/lanxiu-<version>-windows-x64-setup.exe   the NSIS installer
# `bash scripts/setup.sh windows` runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

# The -posix compilers; Debian's Qt Svg for the host tool that renders the pictures as
# PNG, ImageMagick for the program file's icon; Qt's Chinese texts (the .qm files do not
# depend on the platform); zip and NSIS for what is shipped; GoogleTest's sources, which
# the same build folder compiles for the tests (scripts/windows-check.sh).
packages=(g++-mingw-w64-x86-64-posix cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev
  libqt6svg6 qt6-translations-l10n imagemagick zip nsis googletest)
source scripts/install-packages.sh
install_packages "${packages[@]}"

# LANXIU_WINDOWS_DEPS names a folder that windows-deps.sh made, to build against it as it is.
deps=${LANXIU_WINDOWS_DEPS:-$(bash scripts/windows-deps.sh)}
build=$PWD/build-win-app
mkdir -p "$build/host"

# The host tool that renders an SVG picture as a PNG, on Debian's Qt.
render=$build/host/lanxiu-render-icon
if [ ! -x "$render" ] || [ packaging/render_icon.cpp -nt "$render" ]; then
  # shellcheck disable=SC2046
  g++ -std=c++17 -O1 -fPIC packaging/render_icon.cpp \
    $(pkg-config --cflags --libs Qt6Gui Qt6Svg) -o "$render"
fi

# A build configured against other dependencies (a new cache key) starts afresh: CMake
# keeps the places of the packages that it found.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q "^Qt6_DIR:PATH=$deps/" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
start=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DLANXIU_WINDOWS_DEPS="$deps" -DLANXIU_RENDER_TOOL="$render" \
  -DLANXIU_BUILD_TESTS=ON -DLANXIU_BUILD_BENCH=OFF >"$build/configure.log" ||
  { tail -n 40 "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target lanxiu lanxiu-file
echo "windows-build: the programs took $((SECONDS - start)) s"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=lanxiu-$version-windows-x64
dist=$build/dist
folder=$dist/$name
rm -rf "$folder"
mkdir -p "$folder/plugins/platforms" "$folder/plugins/styles" "$folder/translations"

# What the program reads beside itself: the home page for the browser and the settings
# file of a new installation (the build seeds it with InitialPassword).
cp "$build/lanxiu.exe" "$build/cli/lanxiu-file.exe" assets/home.html "$build/vorna.DAT" "$folder/"
qt=$deps/qt
cp "$qt/bin/Qt6Core.dll" "$qt/bin/Qt6Gui.dll" "$qt/bin/Qt6Network.dll" "$qt/bin/Qt6Widgets.dll" \
  "$folder/"
cp "$qt/plugins/platforms/qwindows.dll" "$folder/plugins/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$folder/plugins/styles/"
# The compiler's runtime, which Qt's DLLs and the program share.
gccLib=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
cp "$gccLib/libstdc++-6.dll" "$gccLib/libgcc_s_seh-1.dll" "$folder/"
cp "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)" "$folder/"
# Qt's own dialogs in Chinese: Debian's translation of qtbase.
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$folder/translations/"
# Debug symbols stay in the build folder: the shipped files are stripped (libstdc++
# alone shrinks from 23 MB to 2 MB).
find "$folder" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
# Qt finds its plugins and translations beside the program.
printf '[Paths]\nPrefix = .\nPlugins = plugins\nTranslations = translations\n' >"$folder/qt.conf"

# A short readme and the licence (with the full texts of the shipped components'
# licences, from Debian's common licences and the compilers' copyright files) in the
# folder, as text that Notepad reads on every Windows: UTF-8 with its byte-order mark,
# CRLF line ends.
qtVersion=$(sed -n 's/^qt6-base \([^ ]*\)$/\1/p' "$deps/complete")
sslVersion=$(sed -n 's/^openssl \([^ ]*\)$/\1/p' "$deps/complete")
as_windows_text() { printf '\xef\xbb\xbf'; sed 's/$/\r/'; }
substitute() {
  sed -e "s/@VERSION@/$version/g" -e "s/@QT_VERSION@/$qtVersion/g" -e "s/@OPENSSL_VERSION@/$sslVersion/g" "$1"
}
substitute packaging/windows/readme.txt | as_windows_text >"$folder/README.txt"
{
  substitute packaging/windows/license.txt
  for text in LGPL-3 GPL-3 Apache-2.0; do
    printf '\n\n==================== %s ====================\n\n' "$text"
    cat "/usr/share/common-licenses/$text"
  done
  printf '\n\n==================== GCC Runtime Library Exception 3.1 ====================\n\n'
  sed -n '/^GCC RUNTIME LIBRARY EXCEPTION/,/requirements of the license of GCC\./p' \
    /usr/share/doc/gcc-mingw-w64-base/copyright
  printf '\n\n==================== winpthreads (Expat) ====================\n\n'
  # The copyright file's one full text of the Expat licence, its paragraph marks (" .")
  # as the blank lines that they stand for.
  sed -n '/^ Permission is hereby granted, free of charge/,/^ SOFTWARE\.$/p' \
    /usr/share/doc/mingw-w64-x86-64-dev/copyright | sed -e 's/^ \.$//' -e 's/^ //'
} | as_windows_text >"$folder/LICENSE.txt"

rm -f "$dist/$name.zip"
(cd "$dist" && zip -qr "$name.zip" "$name")
makensis -V2 -DVERSION="$version" -DSOURCE="$folder" -DMARKER="$PWD/packaging/installed" \
  -DICON="$build/assets/lanxiu.ico" -DOUTFILE="$dist/$name-setup.exe" \
  packaging/windows/lanxiu.nsi
echo "windows-build: $(du -h "$dist/$name.zip" | cut -f1) zip, $(du -h "$dist/$name-setup.exe" | cut -f1) installer in $dist"
