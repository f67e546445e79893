#pragma once

#include <platform/owned_handle.h>

#include <cstdint>
#include <expected>
#include <memory>

#include "common/channel.h"
#include "common/error.h"
#include "contract/encoded_frame.h"
#include "windows/session/capture_session.h"
#include "windows/session/control_state.h"

namespace quorv::wgc_ipc {

// Frames buffered between the encoder and the frame pipe: bounds memory and latency when the host reads
// slowly, and makes a slow host throttle the encoder instead of losing frames.
inline constexpr std::size_t kFrameChannelCapacity = 8;

// The encode loop's way into the frame channel: stamps the wall-clock time when the frame has none, then
// blocks while the channel is full. Once the writer is gone frames are dropped with a warning.
capture::VideoSink make_frame_sink(Sender<encode::EncodedFrame> frames);

// Sends frames to the pipe until the channel closes (success) or a write fails (its error). Either
// way the frame handle is closed when this returns.
std::expected<void, Error> write_frames(Receiver<encode::EncodedFrame> frames,
                                        std::shared_ptr<capture::ControlState> state, OwnedHandle frame_pipe);

// Microseconds since 1970-01-01 UTC, or 0 for a clock set before then.
std::uint64_t wall_clock_now_us();

}  // namespace quorv::wgc_ipc
