#pragma once

// The thread behind every camera stream: while the stream runs it reads the host's encoded stream from its
// pipe and delivers the decoded pictures, reconnecting whenever a connection ends; otherwise it waits. It
// ends once the stream object is gone. Nothing joins it.

#include <cstddef>
#include <expected>
#include <memory>

#include "common/error.h"
#include "windows_virtual_camera_source/stream_state.h"

namespace quorv::vcam {

std::expected<void, Error> start_stream_worker(std::shared_ptr<StreamState> stream);

// How many workers have started and not yet ended, in this process: a stream's worker must not outlive
// the stream object.
std::size_t live_stream_workers();

}  // namespace quorv::vcam
