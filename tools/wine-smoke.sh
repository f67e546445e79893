#!/usr/bin/env bash
# Runs the Windows build of the reference host and the helper under Wine: the host creates the pipes,
# starts the helper with the inherited handle values and reports its exit status. Then the host's camera
# side and the frame server with the camera library. It shares the Wine prefix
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

# The camera: the host's camera side offers two formats, the frame server loads the Windows camera library,
# starts the second format and stops; the host reports the demand with that format and the idle after it.
wine_run() { timeout 300 tools/wine-run.sh --prefix "$build/wine-prefix" "$@"; }
host_out=$(mktemp)
trap 'rm -f "$host_out"' EXIT
wine_run "$build/tools/quorv-host/quorv-host.exe" camera --formats 1280x720@30,640x360@30/1 --events 2 \
  --duration 120 >"$host_out" 2>&1 &
host=$!
for _ in $(seq 600); do grep -q '^ready' "$host_out" && break; sleep 0.1; done
camera=$(wine_run "$build/tools/quorv-frame-server/quorv-frame-server.exe" \
  --library "$build/media-device/quorv_media_device_vcam.dll" --format 1 --duration 1 2>&1 | tr -d '\r')
printf '%s\n' "$camera"
wait "$host"
tr -d '\r' <"$host_out"
grep -q '^source MESourceStarted S_OK$' <<<"$camera"
grep -q '^stream MEStreamStopped S_OK$' <<<"$camera"
[ "$(tr -d '\r' <"$host_out")" = "$(printf 'ready 1280x720@30/1 640x360@30/1\ndemand 640x360@30/1\nidle')" ]

# Without a host the library cannot be created, and the frame server prints the library's own reason
# beside the code: Wine's runtime originates no restricted error, so the library leaves a plain one.
refused=$(wine_run "$build/tools/quorv-frame-server/quorv-frame-server.exe" \
  --library "$build/media-device/quorv_media_device_vcam.dll" --list 2>&1 | tr -d '\r') || true
printf '%s\n' "$refused"
grep -q '^quorv-frame-server: IClassFactory::CreateInstance failed: OpenFileMappingW failed for redirected camera static config: .*(0xC00D36B4)' <<<"$refused"
echo "wine smoke passed"
