#!/usr/bin/env bash
# Runs the tests kernel-tests.conf names on Debian 12's own kernel under qemu (debian12-kernel.sh), through
# ctest in the guest, so that each test gets the environment and time-out it gets on the host: first the
# most, half as many at once as the guest has processors, then the serial ones one at a time. Then, on each
# kernel the file names, boots the guest with systemd, installs the package there and runs the tests of the
# helper under systemd (helper-under-systemd.sh). Fails when a test fails or a guest cannot run them.
# usage: kernel-tests.sh [BUILD_DIR]    (default: build/default; the default build's tests must be built)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source=$(cd "$here/../.." && pwd)
build=$(readlink -f "${1:-$source/build/default}")
[ -f "$build/CTestTestfile.cmake" ] || { echo "kernel-tests: no build tree at $build (make build first)" >&2; exit 125; }

tests=() skipped=() serial=() profiles=() installs=() environment=() in_memory=() systemd_kernels=()
. "$here/kernel-tests.conf"
joined() { local IFS='|'; echo "$*"; }

args=()
for p in "${profiles[@]}"; do args+=(--profile "$p"); done
for ((i = 0; i + 1 < ${#installs[@]}; i += 2)); do args+=(--install "${installs[$i]}" "${installs[$((i + 1))]}"); done
for e in "${environment[@]}"; do args+=(--env "$e"); done
for d in "${in_memory[@]}"; do args+=(--in-memory "$d"); done
# Writable in the guest wherever they are (ctest and the tests write below the build tree).
args+=(--share "$source")
case $build/ in "$source"/*) ;; *) args+=(--share "$build");; esac

cpus=${QLM_GUEST_CPUS:-$(nproc)}
export QLM_GUEST_CPUS=$cpus
at_once=$((cpus / 2 > 0 ? cpus / 2 : 1))
# Each phase's selection: the tests' names, and the names it leaves out (the skipped, and the serial ones
# in the first phase). "^$" matches no name.
run=$(joined "${tests[@]}")
leave=$(joined "${skipped[@]}" '^$')
one_by_one=$(joined "${serial[@]}" '^$')
phases='
ctest --test-dir "$1" -R "$2" -E "$3|$4" -j "$5" --output-on-failure --no-tests=error; first=$?
ctest --test-dir "$1" -R "$4" -E "$3" -j 1 --output-on-failure --no-tests=ignore; second=$?
[ $first != 0 ] && exit $first
exit $second'
echo "kernel-tests: the kernel-dependent tests on Debian 12's kernel under qemu (results in $build/debian12-kernel)"
status=0
"$here/debian12-kernel.sh" "${args[@]}" --results "$build/debian12-kernel" -- \
  bash -c "$phases" kernel-tests "$build" "$run" "$leave" "$one_by_one" "$at_once" || status=$?

# Then the helper as the package installs it, started by Debian 12's own systemd through its socket, beside the
# system bus and polkitd: on Debian 12's kernel (no peer's pidfd), and on its 6.12 (the peer's pidfd). These
# guests run side by side, each on one host thread (debian12-kernel.sh says why), each leaving its output in a
# file that is shown once both have ended. Before systemd starts, an earlier install for /usr/local is put
# where systemd would read it first, and then whatever the host has installed of the helper's units is taken
# out of the guest's view, that earlier install with it: the tests see the units of this build alone.
systemd_args=(--systemd --one-host-thread --share "$source" --env "QLM_GUEST_SOURCE=$source" --env "QLM_GUEST_BUILD=$build"
              --setup "$here/earlier-install.sh" --setup "$here/hide-host-installs.sh")
case $build/ in "$source"/*) ;; *) systemd_args+=(--share "$build");; esac
for d in "${in_memory[@]}"; do systemd_args+=(--in-memory "$d"); done
guests=()
for kernel in "${systemd_kernels[@]}"; do
  results=$build/debian12-systemd-${kernel#linux-image-}
  mkdir -p "$results"
  echo "kernel-tests: the helper under systemd on $kernel (results in $results)"
  QLM_GUEST_CPUS=2 "$here/debian12-kernel.sh" "${systemd_args[@]}" --package "$kernel" --results "$results" -- \
    "$here/helper-under-systemd.sh" "$build" >"$results/run.log" 2>&1 &
  guests+=("$!:$results")
done
for guest in "${guests[@]}"; do
  ended=0
  wait "${guest%%:*}" || ended=$?
  cat "${guest#*:}/run.log"
  [ $status != 0 ] || status=$ended
done
exit $status
