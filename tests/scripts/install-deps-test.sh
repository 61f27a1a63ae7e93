#!/usr/bin/env bash
# The dependency installer, run against stand-ins for dpkg-query, id, sudo and apt-get: as root it installs what
# is missing; as a user, through sudo, whose password is asked for where there is a terminal; without one it says
# what to run and fails; with nothing missing it leaves apt alone.
# Usage: install-deps-test.sh PATH/TO/install-deps.sh
set -uo pipefail

installer=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin
mkdir -p "$bin"
# Only the stand-ins and the tools the installer and they need are on PATH.
for tool in grep env true; do ln -s "$(type -P "$tool")" "$bin/$tool"; done

cat >"$bin/dpkg-query" <<'STANDIN'
#!/bin/bash
# Every package is installed but those named in FAKE_MISSING.
for p in $FAKE_MISSING; do [ "$p" = "${!#}" ] && exit 1; done
echo 'install ok installed'
STANDIN
cat >"$bin/id" <<'STANDIN'
#!/bin/bash
[ "$1" = -u ] && echo "$FAKE_UID"
STANDIN
cat >"$bin/apt-get" <<'STANDIN'
#!/bin/bash
echo "apt-get $*" >>"$FAKE_LOG"
STANDIN
cat >"$bin/sudo" <<'STANDIN'
#!/bin/bash
# FAKE_SUDO=password: -n fails, and a plain call needs a terminal to ask on, as sudo's do.
if [ "$1" = -n ]; then
  [ "$FAKE_SUDO" = password ] && { echo 'sudo: a password is required' >&2; exit 1; }
  shift
  exec env "$@"
fi
if [ "$FAKE_SUDO" = password ]; then
  [ -t 0 ] || { echo 'sudo: a terminal is required to read the password' >&2; exit 1; }
  echo "sudo asked for the password" >>"$FAKE_LOG"
fi
echo "sudo $*" >>"$FAKE_LOG"
exec env "$@"
STANDIN
chmod +x "$bin"/{dpkg-query,id,apt-get,sudo}

passed=0
failed=0
# check LABEL UID SUDO TERMINAL MISSING STATUS LOG SAID: runs the installer, on a terminal when TERMINAL is yes,
# and compares its status, what the stand-ins logged and a line of what it said (nothing, when SAID is empty).
check() {
  local label=$1 uid=$2 sudo=$3 terminal=$4 missing=$5 status=$6 log=$7 said=$8
  local log_file=$work/log out=$work/out run got
  : >"$log_file"
  run="env -i PATH=$bin FAKE_UID=$uid FAKE_SUDO=$sudo FAKE_MISSING='$missing' FAKE_LOG=$log_file $BASH $installer"
  if [ "$terminal" = yes ]; then
    script -qec "$run" /dev/null </dev/null >"$out" 2>&1
  else
    bash -c "$run" </dev/null >"$out" 2>&1
  fi
  got=$?
  local problems=()
  [ "$got" -eq "$status" ] || problems+=("status $got, not $status")
  [ "$(cat "$log_file")" = "$log" ] || problems+=("logged: $(cat "$log_file")")
  if [ -n "$said" ]; then
    tr -d '\r' <"$out" | grep -qxF -- "$said" || problems+=("did not say: $said")
  elif [ -s "$out" ]; then
    problems+=("said something")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s: %s\n' "$label" "${problems[*]}"
    sed 's/^/  | /' "$out"
  fi
}

root_log='apt-get update -qq
apt-get install -y -qq --no-install-recommends cmake xauth'
sudo_log='sudo apt-get update -qq
apt-get update -qq
sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cmake xauth
apt-get install -y -qq --no-install-recommends cmake xauth'
asked_log="sudo asked for the password
sudo apt-get update -qq
apt-get update -qq
sudo asked for the password
sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cmake xauth
apt-get install -y -qq --no-install-recommends cmake xauth"

listed='install-deps: missing packages: cmake xauth'
#     label                                    uid  sudo     terminal missing       status log          said
check 'root installs at once'                  0    password no       'cmake xauth' 0      "$root_log"  "$listed"
check 'nothing missing leaves apt alone'       1000 password no       ''            0      ''           ''
check 'a sudo without a password is used'      1000 nopass   no       'cmake xauth' 0      "$sudo_log"  "$listed"
check 'sudo asks for its password on a tty'    1000 password yes      'cmake xauth' 0      "$asked_log" "$listed"
check 'without a terminal it says what to run' 1000 password no       'cmake xauth' 1      '' \
  '  sudo apt-get update && sudo apt-get install -y --no-install-recommends cmake xauth'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
