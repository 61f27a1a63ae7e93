#!/bin/bash
# Process 1 in the guest, on the host's root: loads the kernel's modules on demand as a Debian system
# does, puts the job's files and folders in place, loads its AppArmor profiles in enforce mode, runs its
# setup scripts, runs the command, leaves its output, status and the kernel's log (AppArmor's denials among
# it) in the job folder, and powers the guest off. Under systemd it hands process 1 over to systemd once all is in place, and runs
# again as a service of it (--job) to run the command, adding the journal to what it leaves.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb
J=/run/guest-job
. $J/job/config

power_off() {
  [ "$under_systemd" = 1 ] && journalctl -b --no-pager -o short-monotonic >$J/journal.txt 2>&1
  dmesg >$J/dmesg.txt 2>&1
  cat /proc/modules >$J/modules.txt 2>&1
  cat /sys/kernel/security/apparmor/profiles >$J/apparmor.txt 2>&1
  sync
  "$busybox" poweroff -f
  sleep 60
}
give_up() {
  echo "$*" >$J/harness-error
  power_off
}
note() { echo "[guest] $*" | tee -a $J/guest.log >/dev/console; }
run_command() {
  local started status
  started=$(date +%s)
  timeout -k 10 "$limit" /bin/bash $J/job/command.sh </dev/null >>$J/output.log 2>&1
  status=$?
  note "the command ended with status $status after $(($(date +%s) - started)) s"
  echo $status >$J/status
}

if [ "${1:-}" = --job ]; then
  run_command
  power_off
fi

# The kernel asks for sock_diag families, file systems and the like by alias; busybox's modprobe reads the
# modules.dep its depmod wrote for the kernel's package.
mkdir -p /run/guest-bin && ln -s "$busybox" /run/guest-bin/modprobe && echo /run/guest-bin/modprobe >/proc/sys/kernel/modprobe
# /dev/fuse is there from the start on an installed system, open to every user as udev leaves it.
/run/guest-bin/modprobe fuse && chmod 0666 /dev/fuse || note "no fuse module"
note "kernel $(uname -r) ($(uname -v)), $(nproc) processors; LSMs: $(cat /sys/kernel/security/lsm 2>/dev/null)"

for to in $J/job/copies/*.to; do
  [ -f "$to" ] || continue
  folder=$(cat "$to") copy=/run/guest-copies/$(basename "$to" .to)
  mkdir -p "$copy" && tar -C "$copy" -xf "${to%.to}.tar" && mount --bind "$copy" "$folder" ||
    give_up "cannot copy $folder into memory"
done
for to in $J/job/installs/*.to; do
  [ -f "$to" ] || continue
  dest=$(cat "$to")
  mkdir -p "$(dirname "$dest")" && cp --preserve=mode "${to%.to}" "$dest" || give_up "cannot install $dest"
done
for profile in $J/job/profiles/*; do
  [ -f "$profile" ] || continue
  [ "$(cat /sys/module/apparmor/parameters/enabled 2>/dev/null)" = Y ] || give_up "AppArmor is not enabled in the guest's kernel"
  said=$(apparmor_parser --replace --skip-cache "$profile" 2>&1) || give_up "a profile did not load: $said"
done
note "$(cat /sys/kernel/security/apparmor/profiles 2>/dev/null | grep -c .) AppArmor profiles loaded"
for setup in $J/job/setups/*; do
  [ -f "$setup" ] || continue
  note "setting up: $(basename "$setup" | cut -d- -f2-)"
  (. $J/job/environment.sh && bash "$setup") >>$J/output.log 2>&1 || give_up "$(basename "$setup" | cut -d- -f2-) failed (its output is in output.log)"
done
note "running the command"

if [ "$under_systemd" = 1 ]; then
  # The units live in /run, which vanishes with the guest: systemd boots into the job's target alone, so
  # the system's basic units start (journal, tmpfiles, AppArmor's profiles, the system bus's socket) and
  # whatever else asks for a service starts it, as D-Bus activation does polkit and logind.
  mkdir -p /run/systemd/system
  cat >/run/systemd/system/quillmoor-guest.target <<UNIT
[Unit]
Description=The guest's job on a system that is up
Requires=basic.target quillmoor-guest-job.service
After=basic.target quillmoor-guest-job.service
UNIT
  cat >/run/systemd/system/quillmoor-guest-job.service <<UNIT
[Unit]
Description=The guest's job
Wants=dbus.socket
After=basic.target dbus.socket
[Service]
Type=oneshot
ExecStart=/bin/bash $J/job/main.sh --job
TimeoutStartSec=infinity
UNIT
  # The host may be a container image that says so; the guest is a machine.
  rm -f /.dockerenv /run/.containerenv
  note "handing over to systemd"
  exec /lib/systemd/systemd --unit=quillmoor-guest.target
fi
run_command
power_off
