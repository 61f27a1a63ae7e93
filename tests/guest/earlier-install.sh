#!/usr/bin/env bash
# In the Debian 12 guest, before systemd starts (debian12-kernel.sh --setup): an earlier install of the helper
# for the prefix /usr/local, as `cmake --install` made one before the default preset moved to /usr, registered
# (its socket enabled). systemd reads /usr/local/lib/systemd/system before /usr/lib/systemd/system, so these
# units would shadow the package's. Its helper only says it ran. The run must test its own build all the same.
# QLM_GUEST_SOURCE and QLM_GUEST_BUILD name the checkout and the build tree whose units are copied.
set -euo pipefail
units=/usr/local/lib/systemd/system
mkdir -p "$units" /usr/local/libexec/quillmoor /etc/systemd/system/sockets.target.wants
sed 's|^ExecStart=.*|ExecStart=/usr/local/libexec/quillmoor/quillmoor-helper|' \
  "$QLM_GUEST_BUILD/Sources/helper-tool/quillmoor-helper.service" >"$units/quillmoor-helper.service"
cp "$QLM_GUEST_SOURCE/packaging/systemd/quillmoor-helper.socket" "$units/"
ln -sf "$units/quillmoor-helper.socket" /etc/systemd/system/sockets.target.wants/quillmoor-helper.socket
printf '#!/bin/sh\necho "an earlier install'"'"'s helper ran" >&2\nexit 1\n' >/usr/local/libexec/quillmoor/quillmoor-helper
chmod 0755 /usr/local/libexec/quillmoor/quillmoor-helper
echo "earlier-install: units of an earlier install in $units, the socket enabled"
