#!/bin/busybox sh
# The guest's first process (/init of the initramfs that guest-run.sh
# builds). Mounts the host's / read-only over 9p under a tmpfs overlay, the
# writable shares and disks that control/mounts names, runs control/command
# in that root and powers off, whatever happens.
/bin/busybox mkdir -p /bin /sbin /proc /sys /dev
/bin/busybox --install -s /bin
export PATH=/bin

fail() {
  echo "guest: $*" >&2
  sync
  poweroff -f
}

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1

while read -r module; do
  insmod "/modules/$module" || fail "insmod $module failed"
done </modules/order

# The 9p channels appear once their PCI devices are probed.
tags() { cat /sys/bus/virtio/drivers/9pnet_virtio/*/mount_tag 2>/dev/null | tr '\0' '\n'; }
tries=0
until tags | grep -qx control; do
  tries=$((tries + 1))
  [ $tries -le 100 ] || fail "no 9p channel named control after 10 s; channels: $(tags | tr "\n" " ")"
  sleep 0.1
done

ninep="trans=virtio,version=9p2000.L,msize=512000"
new=/newroot
mkdir -p /lower /rw $new /control
mount -t 9p -o "$ninep,ro,cache=loose" root /lower || fail "cannot mount the host's root (9p tag root)"
mount -t tmpfs -o mode=0755 rw /rw && mkdir -p /rw/upper /rw/work || fail "cannot mount the overlay's tmpfs"
mount -t overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work overlay $new ||
  fail "cannot mount the overlay root"
mount -t 9p -o "$ninep,cache=none" control /control || fail "cannot mount the control share"

# The guest's own kernel file systems, and fresh temporary folders (the
# host folders under /tmp that the command needs come back below).
mount -t proc proc $new/proc
mount -t sysfs sysfs $new/sys
mount -t devtmpfs devtmpfs $new/dev
mkdir -p $new/dev/pts $new/dev/shm
mount -t devpts -o newinstance,ptmxmode=0666 devpts $new/dev/pts
mount -t tmpfs -o mode=1777 shm $new/dev/shm
mount -t tmpfs -o mode=1777 tmp $new/tmp
mount -t tmpfs -o mode=0755 run $new/run
mkdir -p $new/run/lock $new/run/guest
mount --move /control $new/run/guest

# control/mounts: "host - PATH" (a host folder, read-only, at its path),
# "9p TAG PATH" or "ext4 DEVICE PATH", one a line.
while read -r kind source target; do
  mkdir -p "$new$target"
  case $kind in
    host) mount --bind "/lower$target" "$new$target" ;;
    9p) mount -t 9p -o "$ninep,cache=loose" "$source" "$new$target" ;;
    ext4) mount -t ext4 "$source" "$new$target" ;;
    *) false ;;
  esac || fail "cannot mount $kind $source at $target"
done <$new/run/guest/mounts

hostname varnholt-guest
for link in /sys/class/net/*; do
  ip link set "${link##*/}" up
done

limit=$(cat $new/run/guest/timeout)
chroot $new /usr/bin/timeout -k 10 "$limit" /bin/bash /run/guest/command \
  </dev/null >$new/run/guest/stdout 2>$new/run/guest/stderr
echo $? >$new/run/guest/status.new && mv $new/run/guest/status.new $new/run/guest/status
# What the command left running ends, and the disks' data reaches their
# images before the power goes.
if kill -TERM -1 2>/dev/null; then
  sleep 1
  kill -KILL -1 2>/dev/null
fi
sync
while read -r kind source target; do
  [ "$kind" = ext4 ] && umount "$new$target"
done <$new/run/guest/mounts
poweroff -f
