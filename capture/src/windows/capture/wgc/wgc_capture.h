#pragma once

// The video capture thread of Windows Graphics Capture: captures the session's monitor into textures on
// the session device and sends the newest one, paced to the frame rate, to the encode thread.

#include <chrono>
#include <expected>
#include <functional>

#include "common/error.h"
#include "windows/session/precise_sleep.h"
#include "windows/session/video_capture_inputs.h"

namespace quorv::capture {

// The capture loop's sense of time: the monotonic clock and the precise sleep, unless a test steps them.
struct CaptureClock {
  std::function<PaceClock::time_point()> now;
  std::function<void(std::chrono::nanoseconds)> sleep;
};

CaptureClock precise_clock();

// Runs until the session's running flag turns false or the encode side goes away (both success), or
// until set-up or a restart of the capture fails.
std::expected<void, Error> run_wgc_capture(VideoCaptureInputs inputs);
std::expected<void, Error> run_wgc_capture(VideoCaptureInputs inputs, const CaptureClock& clock);

}  // namespace quorv::capture
