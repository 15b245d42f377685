#!/bin/busybox sh
# The guest's whole user space: load the USB and storage drivers, wait until every
# emulated device has a driver bound, run the probe, optionally pack a copy of the USB
# part of sysfs, and power off. Everything meant for the host goes to the serial
# console between marker lines.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
echo 1 > /proc/sys/kernel/printk  # keep kernel messages out of the probe's lines

for module in /modules/*.ko; do insmod "$module" 2>/dev/null; done

want=0
capture=0
for word in $(cat /proc/cmdline); do
  case $word in
    lanxiu.devices=*) want=${word#*=} ;;
    lanxiu.capture=1) capture=1 ;;
  esac
done

# A device is ready when one of its interfaces has a driver; give up after 20 s.
tries=0
while :; do
  ready=0
  for device in /sys/bus/usb/devices/*-*; do
    case $device in *:*) continue ;; esac
    for interface in "$device"/*:*; do
      if [ -e "$interface/driver" ]; then ready=$((ready + 1)); break; fi
    done
  done
  [ "$ready" -ge "$want" ] && break
  tries=$((tries + 1))
  [ "$tries" -ge 400 ] && break
  sleep 0.05
done
echo "@@ready $ready of $want"

echo "@@probe-begin"
/probe /sys
echo "@@probe-end $?"

if [ "$capture" = 1 ]; then
  # The entries of bus/usb/devices as the links they are, and behind them the
  # attributes that describe a device or an interface, with its driver link.
  out=/capture
  mkdir -p "$out/bus/usb/devices"
  for entry in /sys/bus/usb/devices/*; do
    ln -s "$(readlink "$entry")" "$out/bus/usb/devices/${entry##*/}"
    real=$(readlink -f "$entry")
    dir="$out/${real#/sys/}"
    mkdir -p "$dir"
    for attribute in idVendor idProduct serial manufacturer product bDeviceClass busnum \
                     devnum devpath speed bInterfaceNumber bInterfaceClass; do
      [ -f "$real/$attribute" ] && cat "$real/$attribute" > "$dir/$attribute"
    done
    [ -L "$real/driver" ] && ln -s "$(readlink "$real/driver")" "$dir/driver"
  done
  echo "@@capture-begin"
  (cd "$out" && tar cf - bus devices | gzip | base64)
  echo "@@capture-end"
fi
poweroff -f
