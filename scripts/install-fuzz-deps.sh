#!/usr/bin/env bash
# What `make fuzz` needs beyond the ordinary build: clang and its libFuzzer runtime (Debian ships the
# runtime in libclang-rt-<version>-dev). Only the missing pieces are installed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

can_link_fuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  trap 'rm -rf "$probe"' RETURN
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
}

can_link_fuzzer && exit 0

missing=()
if ! command -v clang++ >/dev/null 2>&1; then
  missing+=(clang)
fi
apt_install() {
  export DEBIAN_FRONTEND=noninteractive
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@" >/dev/null
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null
  else
    echo "install-fuzz-deps: run this as root, then try again:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends $*" >&2
    exit 1
  fi
}
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-fuzz-deps: missing packages: ${missing[*]}"
  apt_install "${missing[@]}"
fi
if ! can_link_fuzzer; then
  major=$(clang++ -dumpversion | cut -d. -f1)
  echo "install-fuzz-deps: installing the libFuzzer runtime (libclang-rt-$major-dev)"
  apt_install "libclang-rt-$major-dev"
fi
can_link_fuzzer || { echo "install-fuzz-deps: clang still cannot link a libFuzzer target" >&2; exit 1; }
