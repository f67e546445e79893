#!/usr/bin/env bash
# The main job: set up the machine, build, and let the reference host drive the helper. Extra arguments
# go to the host (for example --frames 120 --control-at 0:keyframe --codec h264).
set -euo pipefail
cd -P "$(dirname "$0")/.."
# ccache hits across checkouts in other folders (see .ci/run).
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
.ci/install-deps
cmake --preset linux >/dev/null
cmake --build --preset linux --target quorv-wgc-helper quorv-host
exec build/linux/tools/quorv-host/quorv-host --helper build/linux/host/quorv-wgc-helper "$@"
