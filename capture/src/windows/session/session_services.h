#pragma once

#include <platform/d3d11.h>

#include <expected>
#include <functional>
#include <memory>

#include "common/error.h"
#include "contract/video_encoder.h"
#include "windows/processing/encode_loop.h"
#include "windows/session/video_capture_inputs.h"

namespace quorv::capture {

// The threads and the encoder a capture session starts. The helper uses the real ones; tests put in
// their own to watch the session's rules (retries, joins, faults) without a screen or an encoder.
struct SessionServices {
  using CaptureThread = std::function<std::expected<void, Error>(VideoCaptureInputs)>;
  using CreateEncoder =
      std::function<std::expected<std::unique_ptr<encode::VideoEncoder>, encode::EncoderError>(
          encode::EncoderBackend, const encode::EncoderConfig&, ID3D11Device*)>;
  using EncodeThread = std::function<std::expected<void, Error>(EncodeLoopInputs)>;

  CaptureThread graphics_capture;
  CaptureThread desktop_duplication;
  CreateEncoder create_encoder;
  EncodeThread encode;

  static SessionServices real();
};

}  // namespace quorv::capture
