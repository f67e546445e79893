#pragma once

#include <cstdio>
#include <expected>
#include <functional>
#include <string>

#include "camera_options.h"
#include "common/error.h"

namespace quorv::host {

// Where the host's lines go, one call per line without its line end.
using LineOutput = std::function<void(const std::string& line)>;

// Creates the camera's shared configuration block and its two events, prints "ready" with the formats
// offered, then one line per event until the options' limits. With a stream to serve, a demand serves
// the camera's pipe at the chosen format until the next idle. Each line goes out before the host waits
// for the next event.
std::expected<void, Error> serve_camera(const CameraOptions& options, const LineOutput& print_line);

// Every line flushed at once to `out`, so that a process reading it through a pipe sees each event as it
// happens.
LineOutput flushed_lines(std::FILE* out);

}  // namespace quorv::host
