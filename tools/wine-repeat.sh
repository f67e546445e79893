#!/usr/bin/env bash
# Runs the Windows build's tests under Wine several times in a row, to show that none of them fails at
# random; one line a run (result, seconds, load average, ctest's count), each run's whole log kept.
#   tools/wine-repeat.sh [RUNS] [LOG_DIR]      (defaults: 20 runs, build/mingw/repeat-logs)
# Configure and build the mingw preset first. The exit status is 1 when any run failed.
set -uo pipefail
cd -P "$(dirname "$0")/.."
runs=${1:-20}
logs=${2:-build/mingw/repeat-logs}
mkdir -p "$logs"
failed=0
for run in $(seq 1 "$runs"); do
  started=$SECONDS
  if ctest --preset mingw >"$logs/run-$run.log" 2>&1; then result=pass; else result=FAIL failed=1; fi
  summary=$(grep -o '[0-9]*% tests passed, [0-9]* tests\{0,1\} failed out of [0-9]*' "$logs/run-$run.log")
  echo "run $run $result $((SECONDS - started))s load $(cut -d' ' -f1 /proc/loadavg) $summary"
done
exit "$failed"
