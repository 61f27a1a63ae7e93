#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and ASan + UBSan (preset "fuzz") and runs each for
# FUZZ_SECONDS (default 60). Inputs that reach new code are merged into fuzz/corpus/<target> (only those
# that add coverage to what the corpus already reaches); a failing input is kept
# under build/fuzz/findings/<target>/ and copied into the corpus, so the corpus tests of `make test` keep
# failing on it until it is mended. FUZZ_TARGETS="a b" runs only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
jobs="${JOBS:-$(nproc)}"

./scripts/install-fuzz-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target qlm_fuzz_targets

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for binary in build/fuzz/fuzz/fuzz-*; do
    [ -f "$binary" ] && [ -x "$binary" ] && targets+=("${binary##*/fuzz-}")
  done
fi

status=0
for name in "${targets[@]}"; do
  binary="build/fuzz/fuzz/fuzz-$name"
  corpus="fuzz/corpus/$name"
  findings="build/fuzz/findings/$name"
  work="build/fuzz/work/$name"
  rm -rf "$work"
  mkdir -p "$corpus" "$findings" "$work"
  before=$(find "$corpus" -type f | wc -l)
  echo "fuzz: $name for ${seconds} s"
  # New inputs go to the work folder (the first one named); the corpus is read as seeds.
  if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$work" "$corpus" >"$findings/log.txt" 2>&1; then
    "$binary" -merge=1 -timeout=10 -rss_limit_mb=2048 "$corpus" "$work" >>"$findings/log.txt" 2>&1
    echo "fuzz: $name: no failure; corpus $before -> $(find "$corpus" -type f | wc -l) inputs"
  else
    status=1
    for artifact in "$findings"/crash-* "$findings"/leak-* "$findings"/oom-* "$findings"/timeout-*; do
      [ -f "$artifact" ] && cp "$artifact" "$corpus/"
    done
    echo "fuzz: $name FAILED; the input and log are in $findings/ (last lines below)" >&2
    tail -n 40 "$findings/log.txt" >&2
  fi
done
exit $status
