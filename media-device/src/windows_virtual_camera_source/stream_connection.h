#pragma once

// One connection to the host's encoded camera stream: the stream header, then access units until the
// stream stops running, the pipe fails or the data is wrong. Every connection starts from scratch, with a
// new clock and a decoder that waits for a keyframe.

#include <platform/win32.h>

#include <expected>
#include <memory>

#include "common/error.h"
#include "windows_virtual_camera_source/device_slot.h"
#include "windows_virtual_camera_source/stream_state.h"

namespace quorv::vcam {

// The host is the pipe's server; the camera only reads.
inline constexpr const WCHAR* kEncodedStreamPipeName = TEXT("\\\\.\\pipe\\quorv-redirected-camera-h264");

// Ends without error when the stream leaves the running state between access units.
std::expected<void, Error> serve_connection(StreamState& stream, HANDLE pipe,
                                            const std::shared_ptr<const D3D11DeviceBundle>& device);

}  // namespace quorv::vcam
