#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "contract/encoder_config.h"

namespace quorv::encode {

struct RequestKeyframe {
  friend bool operator==(const RequestKeyframe&, const RequestKeyframe&) = default;
};

// The host lost frames first_frame..last_frame (frame_index values); last_good_frame, when present, is a
// frame it decoded and still holds.
struct InvalidateReferences {
  std::uint64_t first_frame;
  std::uint64_t last_frame;
  std::optional<std::uint64_t> last_good_frame;
  friend bool operator==(const InvalidateReferences&, const InvalidateReferences&) = default;
};

struct RefreshLongTermReference {
  friend bool operator==(const RefreshLongTermReference&, const RefreshLongTermReference&) = default;
};

// Encode only every n-th captured frame, n = max(interval, 1). Encoders ignore it; the encode loop reads
// the interval from the shared control state.
struct SetFrameInterval {
  std::uint8_t interval;
  friend bool operator==(const SetFrameInterval&, const SetFrameInterval&) = default;
};

struct SetRateControl {
  RateControl rate_control;
  friend bool operator==(const SetRateControl&, const SetRateControl&) = default;
};

// The alternative index is the command's wire tag, so the order must not change.
using EncoderControl = std::variant<RequestKeyframe, InvalidateReferences, RefreshLongTermReference,
                                    SetFrameInterval, SetRateControl>;

// What the encode loop hands a backend after merging every pending InvalidateReferences.
struct ReferenceInvalidation {
  bool anchor_valid = false;
  std::uint64_t anchor_frame = 0;
  std::uint64_t first_lost = 0;
  std::uint64_t last_lost = 0;
  friend bool operator==(const ReferenceInvalidation&, const ReferenceInvalidation&) = default;
};

}  // namespace quorv::encode
