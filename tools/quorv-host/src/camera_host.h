#pragma once

#include <cstdio>
#include <expected>

#include "camera_options.h"
#include "common/error.h"

namespace quorv::host {

// Creates the camera's shared configuration block and its two events, prints "ready" with the formats
// offered, then one line per event until the options' limits. With a stream to serve, a demand serves
// the camera's pipe at the chosen format until the next idle. Every line is flushed at once, so that a
// process reading `out` through a pipe sees each event as it happens.
std::expected<void, Error> serve_camera(const CameraOptions& options, std::FILE* out);

}  // namespace quorv::host
