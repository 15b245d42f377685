#!/usr/bin/env bash
# Installs what Lanxiu needs on Debian 12, builds it, and then starts the program
# (`setup.sh run`, which builds only the program and lanxiu-file), runs every test
# headless (`setup.sh test`), makes the Debian package (`setup.sh package`), or builds the
# Windows program with its zip and installer (`setup.sh windows`).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}

# Everything the build, the tests and the running program load: compiler and CMake,
# Qt 6 (widgets, web view, SVG pictures, Chinese translations), OpenSSL 3,
# GoogleTest and Google Benchmark, CJK fonts (Ming and Kai faces for the two named
# fonts, a sans face so that no Chinese text shows as boxes), Xvfb, and the locale
# sources with which a test builds a GB18030 terminal for lanxiu-file. The USB key's
# test on a real kernel (CTest label qemu) boots Debian's kernel under QEMU with a
# busybox user space: QEMU, a static busybox, kmod and cpio to build the guest, and
# xz-utils to unpack the kernel that `apt-get download` fetches into the build folder.
# The Debian package: dpkg-dev and file for CPack's dependency list, appstream and
# desktop-file-utils to check its metadata, debootstrap for the fresh root into which
# its test (CTest label package) installs it. The READMEs' pictures
# (scripts/screenshots.sh): xdotool and ImageMagick. The screen reader's test (CTest
# label a11y) reads the running program over AT-SPI: the accessibility bus, D-Bus's
# session runner and pyatspi; its Orca test works the program by the keyboard under the
# screen reader Orca, with speech-dispatcher writing down what Orca says and openbox as
# the window manager that hands the focus back when a dialog closes. The password box test switches Qt's accessibility on through
# its platform interface: Qt's private headers. The layer check (CTest label lint):
# Python 3.
packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-private-dev qt6-webengine-dev qt6-svg-dev libqt6svg6 qt6-translations-l10n libgl-dev
  libssl-dev libgtest-dev libbenchmark-dev
  fonts-arphic-uming fonts-arphic-ukai fonts-wqy-microhei
  xvfb xauth locales
  qemu-system-x86 busybox-static kmod cpio xz-utils
  dpkg-dev file appstream desktop-file-utils debootstrap
  xdotool imagemagick
  at-spi2-core dbus python3-pyatspi orca speech-dispatcher openbox
  bindfs python3
)

# The Windows program (lanxiu.exe and lanxiu-file.exe with mingw-w64, against OpenSSL and
# Qt built from Debian's sources and cached outside the clone; a portable folder, its zip
# and an installer in build-win-app/dist/) needs none of the Linux build: its script
# installs what it uses.
if [ "$mode" = windows ]; then
  exec bash scripts/windows-build.sh
fi

# The package needs only what builds it: no test tools (QEMU, debootstrap, GoogleTest,
# Google Benchmark, ImageMagick, xdotool, Xvfb, the accessibility bus).
if [ "$mode" = package ]; then
  packages=(cmake g++ make pkg-config qt6-base-dev qt6-webengine-dev qt6-svg-dev libqt6svg6
    libgl-dev libssl-dev dpkg-dev file)
fi

source scripts/install-packages.sh
install_packages "${packages[@]}"

# The test build, which CI runs, takes a compiler warning for an error.
werror=OFF
[ "$mode" != test ] || werror=ON
[ "$mode" = package ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANXIU_WERROR=$werror

# Chromium, behind the web view, refuses to run as root inside its sandbox.
sandbox=
[ "$(id -u)" != 0 ] || sandbox="QTWEBENGINE_DISABLE_SANDBOX=1 "

case "$mode" in
  run)
    # Only what runs: the program and lanxiu-file, not the tests and benchmarks.
    cmake --build build -j"$(nproc)" --target lanxiu lanxiu-file
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display here. Run the program under Xvfb, for instance:"
      echo "  ${sandbox}xvfb-run -a -s '-screen 0 1280x1024x24' build/lanxiu"
      exit 0
    fi
    [ -z "$sandbox" ] || export QTWEBENGINE_DISABLE_SANDBOX=1
    exec build/lanxiu
    ;;
  package)
    # A build of its own without tests and benchmarks: CPack builds everything that is
    # configured before it packs.
    cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANXIU_BUILD_TESTS=OFF \
      -DLANXIU_BUILD_BENCH=OFF
    cmake --build build-deb -j"$(nproc)"
    rm -rf build-deb/packages
    (cd build-deb && cpack -G DEB -B packages)
    deb=$(ls build-deb/packages/lanxiu_*.deb)
    plugin=$(ls build-deb/packages/lanxiu-web-engine_*.deb)
    echo "Install it with:"
    echo "  sudo apt install ./$deb"
    echo "and, only for a home page on the web or where you want the web engine, beside it:"
    echo "  sudo apt install ./$plugin"
    ;;
  test)
    cmake --build build -j"$(nproc)"
    cd build
    # Every label, the QEMU guest (label qemu) included.
    QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 ctest --output-on-failure -j"$(nproc)"
    # Then the parts built for Windows with mingw-w64, tested under Wine; the script
    # installs what it needs (mingw-w64, Wine, GoogleTest's sources).
    cd ..
    bash scripts/windows-check.sh
    ;;
  *)
    echo "usage: $0 run|test|package|windows" >&2
    exit 2
    ;;
esac
