#pragma once

#include <atomic>
#include <expected>
#include <memory>

#include "common/channel.h"
#include "common/error.h"
#include "contract/video_encoder.h"
#include "windows/processing/audio/audio_chunk.h"
#include "windows/processing/audio/audio_options.h"
#include "windows/processing/audio/audio_sink.h"
#include "windows/session/capture_session.h"
#include "windows/session/captured_frame.h"
#include "windows/session/control_state.h"

namespace quorv::capture {

// What the capture session moves into its encode thread.
struct EncodeLoopInputs {
  std::unique_ptr<encode::VideoEncoder> encoder;
  Receiver<CapturedFrame> video_rx;
  Receiver<AudioChunk> system_audio_rx;  // read only while system audio is enabled
  Receiver<AudioChunk> microphone_rx;    // read only while the microphone is enabled
  std::shared_ptr<const std::atomic<bool>> running;
  ControlReceiver control;
  AudioOptions audio;
  VideoSink video_sink;
  std::shared_ptr<const AudioSink> audio_sink;  // none: mixed blocks are dropped
};

// The encode thread's body: applies the control commands that arrived before each captured frame, encodes
// the newest frame of each pass, thinned to the control state's frame interval, and hands every encoded
// frame to the video sink; between frames it moves captured sound through the mixer to the audio sink.
// It flushes the encoder when the session stops or capture ends. A command the encoder cannot apply ends
// it with that error.
std::expected<void, Error> run_encode_loop(EncodeLoopInputs inputs);

}  // namespace quorv::capture
