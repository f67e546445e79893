#pragma once

#include <expected>
#include <vector>

#include "contract/encode_input.h"
#include "contract/encoded_frame.h"
#include "contract/encoder_capabilities.h"
#include "contract/encoder_config.h"
#include "contract/encoder_control.h"
#include "contract/encoder_error.h"

namespace quorv::encode {

// What every encoder backend offers the encode loop. A backend object is created on the capture
// session's thread and then moved to the encode-loop thread, which alone calls it until it drops it
// there: implementations need no locking, but must not be tied to the thread that created them.
class VideoEncoder {
 public:
  VideoEncoder() = default;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  virtual ~VideoEncoder() = default;

  // Zero or more frames in output order. A hardware backend may return the output of an earlier input.
  virtual std::expected<std::vector<EncodedFrame>, EncoderError> encode(const EncodeInput& input) = 0;

  // Makes the next encoded frame an IDR frame.
  virtual std::expected<void, EncoderError> request_keyframe() = 0;

  // Reconfigures the running encoder.
  virtual std::expected<void, EncoderError> set_rate_control(RateControl rate_control) = 0;

  // Makes the next frame decodable for the host. A backend without long-term references requests a
  // keyframe instead, so this fails only when that fails too.
  virtual std::expected<void, EncoderError> invalidate_references(
      const ReferenceInvalidation& invalidation) = 0;

  // Stores the next frame as a long-term reference; nothing happens where those are disabled.
  virtual void refresh_long_term_reference() = 0;

  // Whether an input handed to encode() is still inside the backend with its output not yet returned:
  // NVENC while frames are in flight, oneVPL while a submitted frame awaits synchronisation, AMF and the
  // hardware MFT while a submitted frame or input awaits its output. The software MFT answers every input
  // before encode() returns and keeps the default.
  virtual bool holds_submitted_input() const { return false; }

  // Waits for the output of the held input and returns it in output order. The encode loop calls it once
  // after an encode() that returned no frame while holds_submitted_input() was true, so that a backend
  // running one frame behind does not hold every picture back until the next capture. A backend that never
  // holds input has nothing to collect.
  virtual std::expected<std::vector<EncodedFrame>, EncoderError> wait_for_submitted_output() {
    return std::vector<EncodedFrame>{};
  }

  // Drains the frames still inside the encoder.
  virtual std::expected<std::vector<EncodedFrame>, EncoderError> flush() = 0;

  virtual EncoderCapabilities capabilities() const = 0;
};

}  // namespace quorv::encode
