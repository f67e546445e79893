#!/usr/bin/env bash
# The main job: set up the machine, build, and let the reference host drive the helper for a few seconds
# on a 1280x720 stand-in desktop with the software H.264 backend. The stream lands in
# build/quorv-stream.h264 (play it with `ffplay build/quorv-stream.h264`) and its last picture in
# build/quorv-last-picture.png. Extra arguments go to the host before the helper's options (for example
# --duration-ms 10000 --control-at 60:keyframe --control-at 90:bitrate:500000).
set -euo pipefail
cd -P "$(dirname "$0")/.."
# ccache hits across checkouts in other folders (see .ci/run).
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
.ci/install-deps
cmake --preset linux >/dev/null
cmake --build --preset linux --target quorv-wgc-helper quorv-host
exec build/linux/tools/quorv-host/quorv-host --helper build/linux/host/quorv-wgc-helper \
  --duration-ms 5000 --env QUORV_WINDOWS_ENCODER=software --env "WINSIM_WORLD=$PWD/tools/worlds/desktop-720p.json" \
  --out build/quorv-stream.h264 --png build/quorv-last-picture.png "$@" \
  -- --codec h264 --width 1280 --height 720 --fps 30 --bitrate-kbps 4000
