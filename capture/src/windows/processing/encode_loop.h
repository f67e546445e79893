#pragma once

#include <atomic>
#include <expected>
#include <memory>

#include "common/channel.h"
#include "common/error.h"
#include "contract/video_encoder.h"
#include "windows/session/capture_session.h"
#include "windows/session/captured_frame.h"
#include "windows/session/control_state.h"

namespace quorv::capture {

// What the capture session moves into its encode thread.
struct EncodeLoopInputs {
  std::unique_ptr<encode::VideoEncoder> encoder;
  Receiver<CapturedFrame> video;
  std::shared_ptr<const std::atomic<bool>> running;
  ControlReceiver control;
  VideoSink video_sink;
};

// The encode thread's body: applies the control commands that arrived before each captured frame, encodes
// the newest frame of each pass, thinned to the control state's frame interval, and hands every encoded
// frame to the video sink; flushes the encoder when the session stops or capture ends. A command the
// encoder cannot apply ends it with that error.
std::expected<void, Error> run_encode_loop(EncodeLoopInputs inputs);

}  // namespace quorv::capture
