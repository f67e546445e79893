#!/usr/bin/env bash
# The main job: set up the machine, build, and let the reference host drive the helper for a few seconds
# on a 1280x720 stand-in desktop. The helper chooses its encoder backend itself: on the stand-in's adapter
# that is the hardware encoder transform, fed by the GPU converters. The stream lands in
# build/quorv-stream.h264, .h265 or .obu (play it with ffplay) and its last picture in
# build/quorv-last-picture.png.
#
#   tools/run-host.sh [h264|hevc|av1] [hdr] [host options...]
#
# The codec defaults to h264; `hdr` makes the helper switch the monitor to HDR and stream 10-bit BT.2020
# PQ (HEVC and AV1). Host options come before the helper's (for example --duration-ms 10000
# --control-at 60:keyframe --control-at 90:bitrate:500000).
set -euo pipefail
cd -P "$(dirname "$0")/.."
codec=h264
case "${1:-}" in h264 | hevc | av1) codec=$1 && shift ;; esac
hdr=false
if [ "${1:-}" = hdr ]; then
  hdr=true
  shift
fi
# ccache hits across checkouts in other folders (see .ci/run).
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
.ci/install-deps
cmake --preset linux >/dev/null
cmake --build --preset linux --target quorv-wgc-helper quorv-host
rm -f build/quorv-stream.h264 build/quorv-stream.h265 build/quorv-stream.obu
exec build/linux/tools/quorv-host/quorv-host --helper build/linux/host/quorv-wgc-helper \
  --duration-ms 5000 --env "WINSIM_WORLD=$PWD/tools/worlds/desktop-720p.json" \
  --out build/quorv-stream --png build/quorv-last-picture.png "$@" \
  -- --codec "$codec" --hdr "$hdr" --width 1280 --height 720 --fps 30 --bitrate-kbps 4000
