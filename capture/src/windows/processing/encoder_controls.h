#pragma once

#include <expected>
#include <optional>

#include "common/channel.h"
#include "contract/encoder_control.h"
#include "contract/video_encoder.h"

namespace quorv::capture {

// Every control command that arrived since the previous frame, folded into what the encoder is asked once.
struct PendingControls {
  bool keyframe_requested = false;
  bool refresh_requested = false;
  std::optional<encode::RateControl> rate_control;  // the last one received
  std::optional<encode::ReferenceInvalidation> invalidation;

  // Folds one more command in, in arrival order.
  void add(const encode::EncoderControl& command);
};

// Takes every command pending on the control channel without waiting.
PendingControls take_pending_controls(Receiver<encode::EncoderControl>& commands);

// Applies the folded commands: the rate control first, then a keyframe request, or else the invalidation
// (falling back to a keyframe when the backend cannot invalidate), or else the long-term refresh. An
// error ends the encode loop.
std::expected<void, encode::EncoderError> apply_controls(encode::VideoEncoder& encoder,
                                                         const PendingControls& controls);

}  // namespace quorv::capture
