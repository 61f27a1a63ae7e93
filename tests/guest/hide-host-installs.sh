#!/usr/bin/env bash
# In the Debian 12 guest, before systemd starts (debian12-kernel.sh --setup): takes out of the guest's view
# every unit file, drop-in folder and enablement link of the helper's units that the host's / brings (an
# earlier install for /usr/local, whose units systemd would read first, one for /usr, a registration), so that
# the guest's systemd knows only the units the run installs from the build it tests. The guest's / is an
# overlay over the host's: the host keeps its files.
set -euo pipefail
folders=$(systemd-analyze --system unit-paths 2>/dev/null) ||
  folders='/etc/systemd/system /usr/local/lib/systemd/system /usr/lib/systemd/system /lib/systemd/system'
hidden=0
for folder in $folders; do
  [ -d "$folder" ] || continue
  # The units themselves, their drop-ins (NAME.d) and what links to them from a NAME.wants or NAME.requires.
  # (No process substitution: before systemd starts, the guest's /dev has no /dev/fd.)
  found=$(find "$folder" -maxdepth 2 -name 'quillmoor-helper.*')
  for path in $found; do
    rm -rf "$path"
    echo "hide-host-installs: hid $path from the guest's systemd"
    hidden=$((hidden + 1))
  done
done
echo "hide-host-installs: $hidden of the host's files hidden"
