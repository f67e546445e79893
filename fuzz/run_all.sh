#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a fixed time, each from its seed corpus.
#   fuzz/run_all.sh <build-dir> <seconds>
# The seeds are copied to a scratch folder first, so that what a run learns never lands in the repository.
# Crash reproducers are kept in $FUZZ_ARTIFACTS (default: <build-dir>/fuzz-artifacts). The exit status is
# non-zero when any target fails. A target fuzzes on one core, so $FUZZ_JOBS targets (default: one a core)
# run at once; each still gets its full time.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 <build-dir> <seconds>" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
seconds=$2
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
artifacts=${FUZZ_ARTIFACTS:-$build_dir/fuzz-artifacts}
mkdir -p "$artifacts"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

targets=()
for binary in "$build_dir"/fuzz/fuzz_*; do
  [[ -f $binary && -x $binary ]] && targets+=("$binary")
done
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets under $build_dir/fuzz (configure and build the fuzz preset first)" >&2
  exit 2
fi

run_target() {
  local binary=$1 name corpus
  name=$(basename "$binary")
  corpus=$scratch/$name
  mkdir -p "$corpus"
  if [[ -d $source_dir/corpus/$name ]]; then
    cp "$source_dir/corpus/$name"/* "$corpus"/
  fi
  "$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
    "$corpus" 2>"$scratch/$name.log"
}

jobs_at_once=${FUZZ_JOBS:-$(nproc)}
running=0
for binary in "${targets[@]}"; do
  if ((running >= jobs_at_once)); then
    wait -n || true
    running=$((running - 1))
  fi
  (
    result=0
    run_target "$binary" || result=$?
    echo "$result" >"$scratch/$(basename "$binary").status"
  ) &
  running=$((running + 1))
done
wait

# Reports come in the targets' order, whatever order they finished in.
failed=()
for binary in "${targets[@]}"; do
  name=$(basename "$binary")
  echo "== $name: ${seconds}s"
  if [[ $(cat "$scratch/$name.status") == 0 ]]; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)|cov: ' "$scratch/$name.log" | tail -4
  else
    tail -40 "$scratch/$name.log"
    failed+=("$name")
  fi
done

if [[ ${#failed[@]} -ne 0 ]]; then
  echo "failed: ${failed[*]} (reproducers in $artifacts)" >&2
  exit 1
fi
echo "all ${#targets[@]} fuzz targets ran clean"
