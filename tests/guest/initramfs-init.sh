#!/bin/busybox sh
# The initramfs's /init: mounts the host's / (9p, read-only) beneath a tmpfs overlay as the new root, with
# fresh /proc, /sys, /dev, /tmp, /run and /var/tmp, the kernel's own modules and the job folder, then hands
# over to the job's main.sh on that root.
/bin/busybox mkdir -p /proc /sys /dev /usr/bin /usr/sbin /sbin
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

give_up() {
  echo "guest init: $*"
  [ -d /job/job ] && echo "$*" >/job/harness-error
  sync
  poweroff -f
}

modprobe -a $(cat /modules.load) || give_up "cannot load $(cat /modules.load)"
p9=trans=virtio,version=9p2000.L,msize=512000
mkdir -p /job /host /rw /root
mount -t 9p -o $p9 job /job || give_up "cannot mount the job folder"
mount -t 9p -o $p9,ro,cache=loose host /host || give_up "cannot mount the host's /"
mount -t tmpfs -o mode=0755 rw /rw
mkdir -p /rw/root/upper /rw/root/work
# xino gives every file the overlay's one device, as a root on one disk has: without it a file reports its
# layer's device and its folder the overlay's.
mount -t overlay -o lowerdir=/host,upperdir=/rw/root/upper,workdir=/rw/root/work,xino=on root /root ||
  give_up "cannot lay an overlay over the host's /"

R=/root
mount -t proc proc $R/proc
mount -t sysfs sysfs $R/sys
mount -t securityfs securityfs $R/sys/kernel/security
mount -t cgroup2 cgroup2 $R/sys/fs/cgroup
mount --move /dev $R/dev
mkdir -p $R/dev/pts $R/dev/shm
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts $R/dev/pts
mount -t tmpfs -o mode=1777 shm $R/dev/shm
mount -t tmpfs -o mode=1777 tmp $R/tmp
mount -t tmpfs -o mode=0755 run $R/run
mount -t tmpfs -o mode=1777 vartmp $R/var/tmp

# The first line names the kernel's modules on the host; each further line a folder shared writable.
n=0
while read -r folder; do
  [ -n "$folder" ] || continue
  n=$((n + 1))
  if [ $n = 1 ]; then
    mkdir -p "$R/lib/modules/$(uname -r)" && mount --bind "/host$folder" "$R/lib/modules/$(uname -r)" ||
      give_up "cannot show the kernel's modules"
    continue
  fi
  mkdir -p /rw/share$n/upper /rw/share$n/work "$R$folder"
  mount -t overlay -o lowerdir="/host$folder",upperdir=/rw/share$n/upper,workdir=/rw/share$n/work,xino=on share$n "$R$folder" ||
    give_up "cannot share $folder"
done </job/job/mounts

mkdir -p $R/run/guest-job
mount --move /job $R/run/guest-job
ip link set lo up
hostname debian12-guest
umount /proc /sys
exec switch_root $R /bin/bash /run/guest-job/job/main.sh
