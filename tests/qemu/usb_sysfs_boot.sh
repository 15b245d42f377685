#!/usr/bin/env bash
# Holds the sysfs device setup against a real kernel: boots Debian's kernel under QEMU
# with emulated USB devices whose serials we choose, lets the probe (built from the
# sysfs backend and the discovery logic) list them inside the guest, and compares its
# list with the devices given to QEMU.
#
#   usb_sysfs_boot.sh --probe PATH --work DIR [--capture FILE.tar.gz]
#
# --work holds the downloaded kernel between runs (about 70 MB) and the guest's files.
# --capture also packs the guest's USB part of sysfs into FILE.tar.gz, the unit tests'
# fixture (an archive: sysfs names hold colons, which a Windows checkout refuses).
# Needs qemu-system-x86, busybox-static, kmod, cpio, xz-utils and apt (the kernel comes
# from `apt-get download`). Exits 77 when QEMU is not installed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
probe= work= capture=
while [ $# -gt 0 ]; do
  case $1 in
    --probe) probe=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --capture) capture=$2; shift 2 ;;
    *) echo "usage: $0 --probe PATH --work DIR [--capture FILE.tar.gz]" >&2; exit 2 ;;
  esac
done
[ -n "$probe" ] && [ -n "$work" ] || { echo "usage: $0 --probe PATH --work DIR [--capture FILE.tar.gz]" >&2; exit 2; }

if ! command -v qemu-system-x86_64 >/dev/null; then
  echo "SKIP: qemu-system-x86_64 is not installed (apt-get install qemu-system-x86)"
  exit 77
fi
for tool in cpio depmod modprobe dpkg-deb xz apt-get apt-cache; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
# The guest has no C library: busybox must be the static build (ldd refuses it).
busybox=/bin/busybox
if [ ! -x "$busybox" ] || ldd "$busybox" >/dev/null 2>&1; then
  echo "missing a static busybox (apt-get install busybox-static)" >&2
  exit 1
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)

# --- the kernel: vmlinux and the modules that the USB devices need, kept in $work ---
kernel=$work/kernel
if [ ! -s "$kernel/vmlinux" ] || [ ! -s "$kernel/modules.list" ]; then
  rm -rf "$kernel" && mkdir -p "$kernel/download"
  # The package that linux-image-amd64 currently points to; with stale package lists
  # (the old version gone from the mirror) refresh them once, where we may.
  currentKernel() {
    apt-cache depends linux-image-amd64 2>/dev/null |
      sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -n 1
  }
  download() { (cd "$kernel/download" && apt-get download "$1" >/dev/null 2>&1); }
  package=${LANXIU_QEMU_KERNEL:-$(currentKernel)}
  if [ -z "$package" ] || ! download "$package"; then
    if [ "$(id -u)" = 0 ]; then apt-get update >/dev/null; else sudo -n apt-get update >/dev/null || true; fi
    package=${LANXIU_QEMU_KERNEL:-$(currentKernel)}
    [ -n "$package" ] || { echo "cannot tell the current Debian kernel package" >&2; exit 1; }
    download "$package" || { echo "apt-get download $package failed" >&2; exit 1; }
  fi
  echo "downloaded $package"
  dpkg-deb -x "$kernel"/download/*.deb "$kernel/root"
  version=$(ls "$kernel/root/lib/modules")

  # The compressed vmlinuz spends seconds decompressing itself under emulation; QEMU
  # boots the ELF inside it directly. Its place is in the boot protocol's header.
  vmlinuz=$kernel/root/boot/vmlinuz-$version
  setupSectors=$(od -An -t u1 -j $((0x1f1)) -N 1 "$vmlinuz" | tr -d ' ')
  [ "$setupSectors" = 0 ] && setupSectors=4
  payloadOffset=$(od -An -t u4 -j $((0x248)) -N 4 "$vmlinuz" | tr -d ' ')
  payloadLength=$(od -An -t u4 -j $((0x24c)) -N 4 "$vmlinuz" | tr -d ' ')
  dd if="$vmlinuz" of="$kernel/payload" bs=1M iflag=skip_bytes,count_bytes status=none \
     skip=$(( (setupSectors + 1) * 512 + payloadOffset )) count="$payloadLength"
  case $(od -An -t x1 -N 4 "$kernel/payload" | tr -d ' ') in
    fd377a58) xz -dc --single-stream "$kernel/payload" > "$kernel/vmlinux" ;;
    1f8b*) gzip -dc "$kernel/payload" > "$kernel/vmlinux" 2>/dev/null || true ;;
    28b52ffd) zstd -dc "$kernel/payload" > "$kernel/vmlinux" ;;
    *) echo "unknown kernel compression in $vmlinuz" >&2; exit 1 ;;
  esac
  [ "$(od -An -c -N 4 "$kernel/vmlinux" | tr -d ' ')" = '177ELF' ] ||
    { echo "no ELF kernel inside $vmlinuz" >&2; exit 1; }

  # The host controller, both storage drivers, disks and the mouse's driver, with what
  # they depend on, in loading order.
  depmod -b "$kernel/root" "$version"
  mkdir -p "$kernel/modules"
  n=0
  for module in xhci-pci usb-storage uas sd_mod usbhid; do
    modprobe -d "$kernel/root" -S "$version" --show-depends "$module"
  done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }' | while read -r file; do
    n=$((n + 1))
    name=$(printf '%02d-%s' "$n" "$(basename "$file")")
    case $file in
      *.ko.xz) xz -dc "$file" > "$kernel/modules/${name%.xz}" ;;
      *.ko.zst) zstd -dc -q "$file" > "$kernel/modules/${name%.zst}" ;;
      *) cp "$file" "$kernel/modules/$name" ;;
    esac
  done
  ls "$kernel/modules" > "$kernel/modules.list"
  rm -rf "$kernel/root" "$kernel/download" "$kernel/payload"
fi

# --- the guest's user space: busybox, the modules, the probe, the init script ---
initramfs=$work/initramfs
rm -rf "$initramfs" && mkdir -p "$initramfs/bin" "$initramfs/proc" "$initramfs/sys"
cp "$busybox" "$initramfs/bin/busybox"
cp -r "$kernel/modules" "$initramfs/modules"
cp "$probe" "$initramfs/probe"
cp "$here/guest_init.sh" "$initramfs/init"
chmod +x "$initramfs/init" "$initramfs/probe"
(cd "$initramfs" && find . | cpio -o -H newc --quiet > "$work/initramfs.cpio")

# --- the devices, and what the probe must list for them ---
long=$(printf 'S%.0s' $(seq 110))  # its identifier needs more than 128 bytes
disks=()
for i in 1 2 3 4 5 6 7; do
  truncate -s 1M "$work/stick$i.img"
  disks+=(-drive "if=none,id=disk$i,file=$work/stick$i.img,format=raw")
done
# Ports: the xHCI controller has 8 USB 2 and 8 USB 3 ports and every port= is fixed, so
# that QEMU never inserts a hub of its own. A serial's comma is written ",,".
devices=(
  -device qemu-xhci,id=xhci,p2=8,p3=8
  -device usb-storage,bus=xhci.0,port=1,drive=disk1,serial=LANXIU-STICK-01
  -device "usb-storage,bus=xhci.0,port=2,drive=disk2,serial=2024,,0815"
  -device usb-uas,bus=xhci.0,port=3,id=uas,serial=UAS-0003
  -device scsi-hd,bus=uas.0,scsi-id=0,lun=0,drive=disk3
  -device usb-storage,bus=xhci.0,port=4,drive=disk4,serial=
  -device usb-mouse,bus=xhci.0,port=5,serial=MOUSE-5
  -device usb-storage,bus=xhci.0,port=6,drive=disk5,serial=$long
  -device usb-hub,bus=xhci.0,port=7,serial=HUB-7
  -device usb-storage,bus=xhci.0,port=7.1,drive=disk6,serial=BEHIND-HUB
  -device "usb-storage,bus=xhci.0,port=8,drive=disk7,serial=XYZ\\ABCD"
)
deviceCount=9
# The storage devices are USB 3 devices on bus 2, except the one behind the (USB 1.1)
# hub; the mouse and the hub sit on the USB 2 bus 1. Bus, then port path, gives the
# order. The vendor and product ids are QEMU's own. A serial that Windows would not take
# (a comma, a backslash) is made up as Windows makes it up, and that stick is unusable.
expected=$(cat <<EOF
device	USB\\VID_0627&PID_0001\\MOUSE-5	usbhid
device	USB\\VID_0409&PID_55AA\\HUB-7	hub
device	USB\\VID_46F4&PID_0001\\BEHIND-HUB	USBSTOR
device	USB\\VID_46F4&PID_0001\\LANXIU-STICK-01	USBSTOR
device	USB\\VID_46F4&PID_0001\\0&2-2	USBSTOR
device	USB\\VID_46F4&PID_0003\\UAS-0003	UASPStor
device	USB\\VID_46F4&PID_0001\\	USBSTOR
device	USB\\VID_46F4&PID_0001\\$long	USBSTOR
device	USB\\VID_46F4&PID_0001\\0&2-8	USBSTOR
stick	BEHIND-HUB	ok
stick	LANXIU-STICK-01	ok
stick	0&2-2	unusable
stick	UAS-0003	ok
stick		unusable
stick		read failed
stick	0&2-8	unusable
key	UAS-0003	3
EOF
)

append="console=ttyS0 quiet panic=-1 mitigations=off nokaslr lanxiu.devices=$deviceCount"
[ -n "$capture" ] && append="$append lanxiu.capture=1"
console=$work/console.log
start=$(date +%s.%N)
timeout 300 qemu-system-x86_64 -nodefaults -machine q35 -m 256 -bios qboot.rom \
  -display none -monitor none -serial "file:$console" -no-reboot \
  -kernel "$kernel/vmlinux" -initrd "$work/initramfs.cpio" -append "$append" \
  "${disks[@]}" "${devices[@]}"
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "guest booted, probed and powered off in %.1f s\n", e - s }'

tr -d '\r' < "$console" > "$console.txt"
grep '^@@ready' "$console.txt" || true
actual=$(sed -n '/^@@probe-begin$/,/^@@probe-end/p' "$console.txt" | sed '1d;$d')
if ! grep -q '^@@probe-end 0$' "$console.txt"; then
  echo "the probe did not run to its end; the guest's console:" >&2
  cat "$console.txt" >&2
  exit 1
fi

if [ -n "$capture" ]; then
  sed -n '/^@@capture-begin$/,/^@@capture-end$/p' "$console.txt" | sed '1d;$d' |
    base64 -d > "$capture.part"
  tar tzf "$capture.part" >/dev/null && mv "$capture.part" "$capture"
  echo "sysfs captured into $capture"
fi

if [ "$actual" != "$expected" ]; then
  echo "the probe's list differs from the devices given to QEMU:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
echo "$actual"
echo "PASS: the probe lists every device given to QEMU, in bus and port order"
