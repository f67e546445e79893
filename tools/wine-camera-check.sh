#!/usr/bin/env bash
# The Windows camera end to end under Wine, decoding with Wine's own Media Foundation H.264 decoder (a
# decoder we did not write): ffmpeg encodes a test pattern with x264, the Windows host serves it on the
# camera's pipe, the Windows frame server loads the camera library and writes every picture it receives.
# Each of those pictures must equal a picture of ffmpeg's own decoding, in order, and most of the
# stream's pictures must arrive. Wine's decoder hands each picture out one access unit late and its drain
# is a stub, so the last picture of a stream never comes out there: that is Wine, not the camera.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/mingw}
frames=30
work=$(mktemp -d)
host=
cleanup() {
  [ -n "$host" ] && kill "$host" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wine_run() { timeout 300 tools/wine-run.sh --prefix "$build/wine-prefix" "$@"; }

ffmpeg -loglevel error -f lavfi -i testsrc2=size=320x180:rate=30 -frames:v "$frames" -c:v libx264 \
  -profile:v baseline -bf 0 -pix_fmt yuv420p "$work/clip.h264"
ffmpeg -loglevel error -i "$work/clip.h264" -f rawvideo -pix_fmt nv12 "$work/reference.nv12"

wine_run "$build/tools/quorv-host/quorv-host.exe" camera --formats 320x180@30 --h264 "$work/clip.h264" \
  --events 2 --duration 120 >"$work/host.txt" 2>&1 &
host=$!
for _ in $(seq 600); do grep -q '^ready' "$work/host.txt" && break; sleep 0.1; done
wine_run "$build/tools/quorv-frame-server/quorv-frame-server.exe" \
  --library "$build/media-device/quorv_media_device_vcam.dll" --format 320x180@30 --frames "$frames" \
  --duration 6 --out "$work/received.nv12" 2>&1 | tr -d '\r' | tail -2
wait "$host"
host=

python3 - "$work/received.nv12" "$work/reference.nv12" "$frames" <<'PYTHON'
import sys

picture = 320 * 180 * 3 // 2
received = open(sys.argv[1], "rb").read()
reference = open(sys.argv[2], "rb").read()
expected = int(sys.argv[3])
assert len(received) % picture == 0, f"received {len(received)} bytes, not whole 320x180 pictures"
reference_pictures = [reference[i:i + picture] for i in range(0, len(reference), picture)]
matched = []
for start in range(0, len(received), picture):
    got = received[start:start + picture]
    candidates = [n for n, ref in enumerate(reference_pictures) if ref == got]
    assert candidates, f"picture {start // picture} equals no picture of the independent decode"
    later = [n for n in candidates if not matched or n > matched[-1]]
    assert later, f"picture {start // picture} is out of order"
    matched.append(later[0])
print(f"camera under Wine: {len(matched)} of {expected} pictures arrived, each equal to the independent decode")
assert len(matched) * 10 >= expected * 8, "fewer than 80% of the stream's pictures arrived"
PYTHON
