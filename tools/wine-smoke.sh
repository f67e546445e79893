#!/usr/bin/env bash
# Runs the Windows build of the reference host and the helper under Wine: the host creates the pipes,
# starts the helper with the inherited handle values and reports its exit status. It shares the Wine prefix
# of the build's test runs, so a prefix is created once per build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/mingw}
output=$(timeout 300 tools/wine-run.sh --prefix "$build/wine-prefix" "$build/tools/quorv-host/quorv-host.exe" \
  --helper "$build/host/quorv-wgc-helper.exe" --codec h264 --duration-ms 5000 2>&1 | tr -d '\r') || true
printf '%s\n' "$output"
# Wine without a display offers no adapter to capture from, and no encoder backend is in the build yet:
# the helper must start, log, report its start failure and exit with status 1.
grep -q '\[quorv_wgc_helper\] .*quorv-wgc-helper starting' <<<"$output"
grep -q '^Error: WGC helper recorder start failed: ' <<<"$output"
grep -q '^helper exit status: 1$' <<<"$output"
echo "wine smoke passed"
