#!/usr/bin/env bash
# The dependency installer, run against stand-ins for dpkg-query, id, sudo and apt-get: as root it installs what
# is missing; as a user, through sudo, whose password is asked for where the session has a controlling terminal,
# whatever standard input is; without one it says what to run and fails; with nothing missing it leaves apt alone.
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
# FAKE_SUDO=password: -n fails, and a plain call needs a terminal to ask on, as sudo's do: sudo reads the
# password from the controlling terminal (/dev/tty), not from standard input.
if [ "$1" = -n ]; then
  [ "$FAKE_SUDO" = password ] && { echo 'sudo: a password is required' >&2; exit 1; }
  shift
  exec env "$@"
fi
if [ "$FAKE_SUDO" = password ]; then
  { true </dev/tty; } 2>/dev/null || { echo 'sudo: a terminal is required to read the password' >&2; exit 1; }
  echo "sudo asked for the password" >>"$FAKE_LOG"
fi
echo "sudo $*" >>"$FAKE_LOG"
exec env "$@"
STANDIN
chmod +x "$bin"/{dpkg-query,id,apt-get,sudo}

passed=0
failed=0
# check LABEL UID SUDO TERMINAL MISSING STATUS LOG SAID: runs the installer in a session whose terminal is as
# TERMINAL says, and compares its status, what the stand-ins logged and a line of what it said (nothing, when SAID
# is empty). TERMINAL: ctty, a pseudo-terminal that is the session's controlling terminal and standard input, as
# typed at a terminal; ctty-stdin-null, the same with standard input /dev/null; stdin-only, the pseudo-terminal on
# standard input in a session of its own without a controlling terminal, as under setsid or su -c; none, neither.
# The sessions are made here (setsid), so the cases hold whether or not the test itself runs on a terminal.
check() {
  local label=$1 uid=$2 sudo=$3 terminal=$4 missing=$5 status=$6 log=$7 said=$8
  local log_file=$work/log out=$work/out run got
  : >"$log_file"
  run="env -i PATH=$bin FAKE_UID=$uid FAKE_SUDO=$sudo FAKE_MISSING='$missing' FAKE_LOG=$log_file $BASH $installer"
  case $terminal in
    ctty) script -qec "$run" /dev/null </dev/null >"$out" 2>&1 ;;
    ctty-stdin-null) script -qec "$run </dev/null" /dev/null </dev/null >"$out" 2>&1 ;;
    stdin-only) script -qec "setsid --wait $run" /dev/null </dev/null >"$out" 2>&1 ;;
    none) setsid --wait bash -c "$run" </dev/null >"$out" 2>&1 ;;
    *) echo "unknown terminal: $terminal" >&2; exit 2 ;;
  esac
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
to_run='  sudo apt-get update && sudo apt-get install -y --no-install-recommends cmake xauth'
#     label                                        uid  sudo     terminal        missing       status log          said
check 'root installs at once'                      0    password none            'cmake xauth' 0      "$root_log"  "$listed"
check 'nothing missing leaves apt alone'           1000 password none            ''            0      ''           ''
check 'a sudo without a password is used'          1000 nopass   none            'cmake xauth' 0      "$sudo_log"  "$listed"
check 'sudo asks for its password on a tty'        1000 password ctty            'cmake xauth' 0      "$asked_log" "$listed"
check 'sudo asks on the tty whatever stdin is'     1000 password ctty-stdin-null 'cmake xauth' 0      "$asked_log" "$listed"
check 'without a terminal it says what to run'     1000 password none            'cmake xauth' 1      ''           "$to_run"
check 'a tty on stdin alone is not one to ask on'  1000 password stdin-only      'cmake xauth' 1      ''           "$to_run"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
