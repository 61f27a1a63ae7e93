#!/usr/bin/env bash
# In the Debian 12 guest booted with systemd (debian12-kernel.sh --systemd): installs the package for the prefix
# /usr and loads its AppArmor profile as the README's set-up does, adds the users the tests act as, and runs the
# tests of the helper under systemd. Everything it changes vanishes with the guest.
# usage: helper-under-systemd.sh BUILD_DIR
set -euo pipefail
build=$1

# The README's set-up, command by command (the build itself is the host's).
cmake --install "$build" >"$build/debian12-install.log"
apparmor_parser -r /etc/apparmor.d/usr.libexec.quillmoor.quillmoor-helper

# A user who asks about another user's process, and that other user.
useradd --no-create-home --shell /usr/sbin/nologin qlm-client
useradd --no-create-home --shell /usr/sbin/nologin qlm-target

QLM_TEST_UNDER_SYSTEMD=1 ctest --test-dir "$build" -R 'HelperUnderSystemd' -j 1 --output-on-failure --no-tests=error
