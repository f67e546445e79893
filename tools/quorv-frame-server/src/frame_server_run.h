#pragma once

#include <cstdio>
#include <expected>

#include "common/error.h"
#include "frame_server_options.h"

namespace quorv::frame_server {

// The frame server's whole session with the camera, printing to `out` line by line (each flushed): the
// media types with --list, then every event of the source and the stream, and the samples counted.
std::expected<void, Error> run_frame_server(const FrameServerOptions& options, std::FILE* out);

}  // namespace quorv::frame_server
