#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/error.h"
#include "contract/encoded_frame.h"
#include "contract/encoder_config.h"
#include "windows/session/control_state.h"
#include "windows/session/recorder_error.h"

namespace quorv::capture {

// Receives every encoded frame, on the encode thread.
using VideoSink = std::function<void(encode::EncodedFrame)>;

// What the recorder asks of a capture session.
struct CaptureSessionConfig {
  std::optional<std::uint32_t> profile;
  bool system_audio = false;
  bool microphone = false;
  ControlReceiver control;
  VideoSink video_sink;
  std::uint32_t frame_rate_num = 60;
  std::uint32_t frame_rate_den = 1;
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
  std::uint32_t bitrate = 0;  // bits per second
  std::optional<std::uint8_t> qp;
  std::optional<encode::EncoderPreset> encoder_preset;
  bool hdr = false;
  bool chroma_444 = false;
  bool capture_cursor = false;
  bool use_windows_graphics_capture = true;
  encode::VideoCodec codec = encode::VideoCodec::H264;
};

// The window whose monitor is captured.
struct CaptureTarget {
  std::string title;
  bool exact_title = false;
};

// A running session; stopping is idempotent and safe from several threads.
class CaptureSession {
 public:
  virtual ~CaptureSession() = default;
  virtual std::expected<void, RecorderError> stop() = 0;
};

// Starting takes the configuration by value: when start fails, the configuration (and with it the video
// sink) is dropped, which is how the recorder's frame writer learns that nothing will come.
using CaptureSessionStarter =
    std::function<std::expected<std::shared_ptr<CaptureSession>, Error>(CaptureSessionConfig, CaptureTarget)>;

// Picks the display that shows the target, creates the shared device, starts capture and creates the
// encoder; the error is an HRESULT with its message.
std::expected<std::shared_ptr<CaptureSession>, Error> start_capture_session(CaptureSessionConfig config,
                                                                            CaptureTarget target);

struct SessionServices;
// The same with the threads and encoder given.
std::expected<std::shared_ptr<CaptureSession>, Error> start_capture_session(CaptureSessionConfig config,
                                                                            CaptureTarget target,
                                                                            const SessionServices& services);

}  // namespace quorv::capture
