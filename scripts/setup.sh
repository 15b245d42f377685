#!/usr/bin/env bash
# Installs what Lanxiu needs on Debian 12, builds it, and then starts the program
# (`setup.sh run`) or runs every test headless (`setup.sh test`).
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
packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-webengine-dev qt6-svg-dev libqt6svg6 qt6-translations-l10n libgl-dev
  libssl-dev libgtest-dev libbenchmark-dev
  fonts-arphic-uming fonts-arphic-ukai fonts-wqy-microhei
  xvfb xauth locales
  qemu-system-x86 busybox-static kmod cpio xz-utils
)

source scripts/install-packages.sh
install_packages "${packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

case "$mode" in
  run)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display here. Run the program under Xvfb, for instance:"
      echo "  xvfb-run -s '-screen 0 1280x1024x24' build/lanxiu"
      exit 0
    fi
    # Chromium, behind the web view, refuses to run as root inside its sandbox.
    [ "$(id -u)" != 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
    exec build/lanxiu
    ;;
  test)
    cd build
    # Every label, the QEMU guest (label qemu) included.
    QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 ctest --output-on-failure -j"$(nproc)"
    # Then the parts built for Windows with mingw-w64, tested under Wine; the script
    # installs what it needs (mingw-w64, Wine, GoogleTest's sources).
    cd ..
    bash scripts/windows-check.sh
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
