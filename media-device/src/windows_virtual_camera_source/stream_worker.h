#pragma once

// The thread behind every camera stream: it waits while the stream is not running and ends once the
// stream object is gone. Nothing joins it.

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
