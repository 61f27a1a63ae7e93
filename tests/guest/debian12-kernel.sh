#!/usr/bin/env bash
# Boots Debian 12's own kernel (what the archive's linux-image-amd64 depends on) under qemu without KVM,
# with AppArmor as its LSM, and runs one command there as root: for tests whose outcome depends on the
# kernel (no SO_PEERPIDFD before 6.5) or on AppArmor enforcing a profile. The guest's / is the host's,
# read-only beneath an overlay whose writes vanish at the end; /tmp, /run, /var/tmp and /dev/shm are empty.
#
# usage: debian12-kernel.sh [OPTION]... -- COMMAND [ARG]...
#   --profile FILE     load this AppArmor profile in enforce mode before COMMAND runs
#   --install FROM TO  copy the host's file FROM to TO in the guest before COMMAND runs
#   --env NAME=VALUE   set in COMMAND's environment
#   --share DIR        DIR as the host has it, writable, even below /tmp, /run or /var/tmp
#   --in-memory DIR    a copy of DIR in the guest's memory in its place, for a folder of many small files
#                      read often: each file opened over 9p costs milliseconds under TCG
#   --setup FILE       run the script FILE with bash as the guest's root once the files, folders and profiles
#                      above are in place, before systemd or COMMAND starts, in COMMAND's folder and
#                      environment; its output joins COMMAND's, and the guest gives up when it fails
#   --results DIR      where output.log, status, dmesg.txt and the rest are left (default: a new folder)
#   --timeout SECONDS  COMMAND's time limit (default 1800)
#   --package NAME     boot this kernel package, or the one this metapackage depends on, instead of what
#                      linux-image-amd64 depends on (e.g. linux-image-6.12-amd64, Debian 12's 6.12)
#   --systemd          boot the host's systemd as process 1 and run COMMAND as a service of it, once the
#                      system's basic units are up (the system bus among them), as on an installed system
#   --one-host-thread  emulate all the guest's processors on one host thread: slower, but a kernel that patches
#                      its own code as it runs never sees another processor run what it was patching (6.12
#                      under qemu's threads per processor panicked so, "Oops: int3", in about one boot of ten)
#   --prepare          only fetch the kernel and build the initramfs, then exit
# Options but --results, --timeout and --prepare may be repeated. COMMAND runs in this folder; its output
# is shown as it comes. The status is COMMAND's, 124 when its time limit struck, 125 when the guest could
# not run it (the reason is printed). Any user may run it: COMMAND runs as the guest's root, which sees the
# host's files as this user may read them. QLM_GUEST_CPUS (default: every core) and QLM_GUEST_MEMORY_MB
# (default 4096) size the guest; the kernel and initramfs are kept in QLM_GUEST_CACHE (default:
# $XDG_CACHE_HOME/quillmoor-guest, else /var/cache/quillmoor-guest for root, ~/.cache/quillmoor-guest for
# others) and reused.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "debian12-kernel: $*" >&2; exit 125; }
usage() { sed -n '/^# usage:/,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; }

profiles=() installs=() envs=() shares=() copies=() setups=() results='' limit=1800 prepare_only=0
wanted=linux-image-amd64 under_systemd=0 tcg_threads=multi
while [ $# -gt 0 ]; do
  case $1 in
    --profile) [ -f "${2:-}" ] || fail "no profile '${2:-}'"; profiles+=("$(readlink -f "$2")"); shift 2;;
    --install) [ -f "${2:-}" ] || fail "no file '${2:-}' to install"
               case ${3:-} in /*) ;; *) fail "--install needs an absolute destination";; esac
               installs+=("$(readlink -f "$2")" "$3"); shift 3;;
    --env) case ${2:-} in [A-Za-z_]*=*) envs+=("$2");; *) fail "--env wants NAME=VALUE";; esac; shift 2;;
    --share) [ -d "${2:-}" ] || fail "no folder '${2:-}'"; shares+=("$(readlink -f "$2")"); shift 2;;
    --in-memory) [ -d "${2:-}" ] || fail "no folder '${2:-}'"; copies+=("$(readlink -f "$2")"); shift 2;;
    --setup) [ -f "${2:-}" ] || fail "no script '${2:-}'"; setups+=("$(readlink -f "$2")"); shift 2;;
    --results) results=${2:?}; shift 2;;
    --timeout) limit=${2:?}; shift 2;;
    --package) case ${2:-} in linux-image-[0-9a-z]*) wanted=$2;; *) fail "--package wants a linux-image package";; esac
               shift 2;;
    --systemd) under_systemd=1; shift;;
    --one-host-thread) tcg_threads=single; shift;;
    --prepare) prepare_only=1; shift;;
    -h|--help) usage; exit 0;;
    --) shift; break;;
    *) usage >&2; exit 2;;
  esac
done
[ $# -gt 0 ] || [ $prepare_only = 1 ] || { usage >&2; exit 2; }
case $limit in ''|*[!0-9]*) fail "--timeout wants whole seconds";; esac
for d in "${shares[@]}" "${copies[@]}"; do case $d in *[[:space:]]*) fail "a shared folder's path may hold no white space: $d";; esac; done

[ "$(uname -m)" = x86_64 ] || fail "boots an amd64 kernel, and this machine is $(uname -m)"
for tool in qemu-system-x86_64 apt-get apt-cache dpkg-deb busybox gzip xz; do
  command -v $tool >/dev/null || fail "needs $tool (scripts/install-deps.sh installs it)"
done
busybox=$(command -v busybox)
# The initramfs has no libraries: its busybox must be the static one.
! ldd "$busybox" >/dev/null 2>&1 || fail "$busybox is linked dynamically: install busybox-static"
[ ${#profiles[@]} = 0 ] || command -v apparmor_parser >/dev/null || fail "loading a profile needs apparmor_parser (apparmor)"

cache=${QLM_GUEST_CACHE:-}
if [ -z "$cache" ] && [ -n "${XDG_CACHE_HOME:-}" ]; then cache=$XDG_CACHE_HOME/quillmoor-guest; fi
if [ -z "$cache" ] && [ "$(id -u)" = 0 ]; then cache=/var/cache/quillmoor-guest; fi
if [ -z "$cache" ]; then cache=$HOME/.cache/quillmoor-guest; fi
mkdir -p "$cache"
cache=$(readlink -f "$cache")

# The kernel package to boot: the one named, or the one apt would install today for the metapackage named
# (linux-image-amd64 unless --package says otherwise); nothing when apt's package lists name none (apt-cache
# then fails: lists removed after installing, as in many images, or no Debian archive).
kernel_package() {
  local named
  named=$(apt-cache depends "$wanted" 2>/dev/null | awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }') || true
  if [ -n "$named" ]; then echo "$named"; return 0; fi
  # A kernel package itself depends on no other.
  [ "$wanted" = linux-image-amd64 ] || ! apt-cache show "$wanted" >/dev/null 2>&1 || echo "$wanted"
}
package=$(kernel_package)
if [ -z "$package" ]; then
  updated=$(apt-get update -qq 2>&1) || true
  package=$(kernel_package)
fi
# Which kernel each name chose when it was last fetched.
chosen=$cache/$wanted.chosen
if [ -z "$package" ]; then
  # Offline with its lists gone, apt cannot say which kernel it would choose: the one it chose when the
  # cache was filled is still Debian 12's.
  cached=("$cache"/linux-image-*/release)
  if [ -f "$chosen" ] && [ -f "$cache/$(cat "$chosen")/release" ]; then
    package=$(cat "$chosen")
  elif [ "$wanted" = linux-image-amd64 ] && [ ${#cached[@]} = 1 ] && [ -f "${cached[0]}" ]; then
    # A cache filled before choices were recorded held that one kernel alone.
    package=$(basename "$(dirname "${cached[0]}")")
  fi
  if [ -n "$package" ]; then
    echo "debian12-kernel: apt names no package for $wanted; using the cached $package" >&2
  else
    echo "debian12-kernel: apt names no package for $wanted: it has no package lists of a Debian 12" \
         "(bookworm) archive, and 'apt-get update' brought none${updated:+:}" >&2
    [ -z "$updated" ] || printf '%s\n' "$updated" | sed 's/^/  /' >&2
    sudo=''; [ "$(id -u)" = 0 ] || sudo='sudo '
    fail "the kernel is downloaded from that archive on the first run: run '${sudo}apt-get update' where it is" \
         "reachable and named in /etc/apt/sources.list or /etc/apt/sources.list.d/, then this again"
  fi
fi
kdir=$cache/$package
case $kdir in *[[:space:]]*) fail "the cache's path may hold no white space: $kdir";; esac

# The kernel and its modules, with a modules.dep for busybox's modprobe, fetched once per kernel package;
# the one the same name chose before goes, unless another name still chooses it.
fetch_kernel() {
  local work tree release
  echo "debian12-kernel: fetching $package (once)" >&2
  work=$(mktemp -d "$cache/.fetch.XXXXXX")
  mkdir "$work/download"
  # Run by root, apt fetches as its own unprivileged user, who must be able to write there.
  if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then chmod 0755 "$work" && chown _apt "$work/download"; fi
  if ! (cd "$work/download" && apt-get download -q "$package") >"$work/apt.log" 2>&1; then
    cat "$work/apt.log" >&2; rm -rf "$work"; fail "apt-get download $package failed"
  fi
  dpkg-deb -x "$work"/download/*.deb "$work/tree"
  tree=$work/tree
  [ -d "$tree/lib/modules" ] || tree=$work/tree/usr
  release=$(ls "$tree/lib/modules")
  [ -f "$work/tree/boot/vmlinuz-$release" ] || { rm -rf "$work"; fail "$package holds no vmlinuz"; }
  # Busybox's modprobe hands the kernel a module as it lies on disk, and later kernels' packages compress them.
  find "$tree/lib/modules/$release" -name '*.ko.xz' -exec xz -d {} +
  "$busybox" depmod -b "$tree" "$release"
  mkdir "$work/kernel"
  mv "$work/tree/boot/vmlinuz-$release" "$work/kernel/vmlinuz"
  mv "$tree/lib/modules/$release" "$work/kernel/modules"
  echo "$release" >"$work/kernel/release"
  rm -rf "$kdir"
  mv "$work/kernel" "$kdir"
  rm -rf "$work"
}
# After a fetch: this name now chooses `package`; what it chose before goes when nothing else chooses it.
record_choice() {
  local before=''
  [ -f "$chosen" ] && before=$(cat "$chosen")
  echo "$package" >"$chosen.new" && mv "$chosen.new" "$chosen"
  [ -n "$before" ] && [ "$before" != "$package" ] || return 0
  grep -qxF "$before" "$cache"/*.chosen 2>/dev/null || rm -rf "${cache:?}/$before"
}

# A busybox initramfs that loads what it needs to mount the host's / over 9p beneath an overlay; rebuilt
# when its /init changes.
initramfs_modules="virtio_pci 9pnet_virtio 9p overlay"
build_initramfs() {
  local out=$1 work lib m line f loaded=''
  work=$(mktemp -d "$cache/.initramfs.XXXXXX")
  lib=$work/lib/modules/$(cat "$kdir/release")
  mkdir -p "$work/bin" "$lib"
  cp "$busybox" "$work/bin/busybox"
  cp "$here/initramfs-init.sh" "$work/init"
  chmod 0755 "$work/init"
  # Each module's line of modules.dep names it and everything it needs.
  : >"$lib/modules.dep"
  for m in $initramfs_modules; do
    line=$(awk -v name="$m" '{ f = $1; sub(/:$/, "", f); n = f; sub(/.*\//, "", n); sub(/\.ko.*$/, "", n); gsub(/-/, "_", n)
                               if (n == name) { print; exit } }' "$kdir/modules/modules.dep")
    if [ -z "$line" ]; then
      grep -q "/${m}.ko" "$kdir/modules/modules.builtin" 2>/dev/null || { rm -rf "$work"; fail "$package has no module $m"; }
      continue
    fi
    loaded="$loaded $m"
    for f in $line; do
      f=${f%:}
      grep -q "^$f:" "$lib/modules.dep" && continue
      mkdir -p "$lib/$(dirname "$f")"
      cp "$kdir/modules/$f" "$lib/$f"
      grep "^$f:" "$kdir/modules/modules.dep" >>"$lib/modules.dep"
    done
  done
  # Only what is not built into the kernel.
  echo "$loaded" >"$work/modules.load"
  (cd "$work" && find . | "$busybox" cpio -o -H newc 2>/dev/null) | gzip -1 >"$out.new"
  mv "$out.new" "$out"
  rm -rf "$work"
}

init_hash=$( (cat "$here/initramfs-init.sh"; echo "$initramfs_modules") | sha256sum | cut -c1-16)
initramfs=$kdir/initramfs-$init_hash.gz
(
  flock 9
  # A kernel cached before its modules were uncompressed is fetched again.
  if [ ! -f "$kdir/release" ] || [ -n "$(find "$kdir/modules" -name '*.ko.xz' -print -quit)" ]; then fetch_kernel; fi
  record_choice
  if [ ! -f "$initramfs" ]; then
    rm -f "$kdir"/initramfs-*.gz
    build_initramfs "$initramfs"
  fi
) 9>"$cache/.lock"
release=$(cat "$kdir/release")
if [ $prepare_only = 1 ]; then echo "$kdir (kernel $release)"; exit 0; fi

# The job the guest reads from its shared folder; its results come back there.
if [ -n "$results" ]; then mkdir -p "$results"; else results=$(mktemp -d "${TMPDIR:-/tmp}/debian12-kernel.XXXXXX"); fi
results=$(readlink -f "$results")
job=$results/job
rm -rf "$job" "$results"/{output.log,status,dmesg.txt,modules.txt,apparmor.txt,console.log,qemu.log,guest.log,journal.txt,harness-error}
mkdir -p "$job/profiles" "$job/installs" "$job/copies" "$job/setups"
i=0
for d in "${copies[@]}"; do
  i=$((i + 1))
  # What this user may not read (dpkg's lock files, for one) stays behind.
  tar --ignore-failed-read --warning=no-failed-read -C "$d" -cf "$job/copies/$i.tar" .
  printf '%s\n' "$d" >"$job/copies/$i.to"
done
i=0
for p in "${profiles[@]}"; do i=$((i + 1)); cp "$p" "$job/profiles/$i"; done
i=0
# Numbered so that they run in the order given.
for f in "${setups[@]}"; do i=$((i + 1)); cp "$f" "$job/setups/$(printf '%03d' $i)-$(basename "$f")"; done
for ((i = 0; i < ${#installs[@]}; i += 2)); do
  cp "${installs[$i]}" "$job/installs/$i"
  printf '%s\n' "${installs[$((i + 1))]}" >"$job/installs/$i.to"
done
cp "$here/guest-main.sh" "$job/main.sh"
# Read by the initramfs's /init: where the kernel's modules are, then the folders to share, one a line.
{ echo "$kdir/modules"; printf '%s\n' "${shares[@]}"; } >"$job/mounts"
{
  printf 'limit=%q\n' "$limit"
  printf 'busybox=%q\n' "$busybox"
  printf 'under_systemd=%q\n' "$under_systemd"
} >"$job/config"
# The folder and environment COMMAND and the setup scripts run in.
{
  printf 'cd %q || exit 125\n' "$PWD"
  [ ${#envs[@]} = 0 ] || printf 'export %s\n' "$(printf '%q ' "${envs[@]}")"
} >"$job/environment.sh"
{
  cat "$job/environment.sh"
  printf 'exec'; printf ' %q' "$@"; echo
} >"$job/command.sh"
: >"$results/output.log"

cpus=${QLM_GUEST_CPUS:-$(nproc)}
memory=${QLM_GUEST_MEMORY_MB:-4096}
started=$(date +%s)
set +e
timeout -k 10 $((limit + 300)) qemu-system-x86_64 \
  -nodefaults -no-user-config -display none -no-reboot -nic none \
  -machine q35 -accel "tcg,thread=$tcg_threads" -cpu max -smp "$cpus" -m "$memory" \
  -kernel "$kdir/vmlinuz" -initrd "$initramfs" \
  -append "console=ttyS0 panic=-1" \
  -serial "file:$results/console.log" -monitor none \
  -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$results,mount_tag=job,security_model=none" \
  </dev/null >"$results/qemu.log" 2>&1 &
guest=$!
# A job started in the background ignores the interrupt key: it goes with this script.
trap 'kill $guest 2>/dev/null; exit 130' INT TERM
# The guest writes the output to the shared folder as it comes: show it meanwhile.
tail -n +1 -f --pid=$guest "$results/output.log"
wait $guest
qemu_status=$?
trap - INT TERM
set -e
took=$(($(date +%s) - started))

if [ -f "$results/harness-error" ]; then
  echo "debian12-kernel: the guest could not run the command: $(cat "$results/harness-error")" >&2
  echo "debian12-kernel: results in $results" >&2
  exit 125
fi
if [ ! -f "$results/status" ]; then
  echo "debian12-kernel: no status came back from the guest (qemu ended with $qemu_status after ${took} s):" >&2
  tail -n 20 "$results/qemu.log" "$results/console.log" >&2 2>/dev/null || true
  echo "debian12-kernel: results in $results" >&2
  [ $qemu_status = 124 ] && exit 124
  exit 125
fi
status=$(cat "$results/status")
echo "debian12-kernel: kernel $release, status $status, the guest ran ${took} s, results in $results" >&2
case $status in ''|*[!0-9]*) exit 125;; *) exit "$status";; esac
