#include "windows/processing/encoder_controls.h"

#include <algorithm>

#include "common/overloaded.h"

namespace quorv::capture {
namespace {

using encode::InvalidateReferences;
using encode::ReferenceInvalidation;

// Widens the lost range and keeps an anchor only while it still lies before every lost frame.
void merge(ReferenceInvalidation& merged, const InvalidateReferences& more) {
  merged.last_lost = std::max(merged.last_lost, more.last_frame);
  merged.first_lost = std::min(merged.first_lost, more.first_frame);
  const auto& good = more.last_good_frame;
  if (merged.anchor_valid && merged.anchor_frame < merged.first_lost) {
    if (good && *good < merged.first_lost && *good >= merged.anchor_frame) merged.anchor_frame = *good;
    return;
  }
  merged.anchor_frame = good.value_or(0);
  merged.anchor_valid = good.has_value() && *good < merged.first_lost;
}

}  // namespace

void PendingControls::add(const encode::EncoderControl& command) {
  std::visit(Overloaded{
                 [&](const encode::RequestKeyframe&) { keyframe_requested = true; },
                 [&](const encode::SetRateControl& set) { rate_control = set.rate_control; },
                 // The control reader has already stored the interval where the loop reads it.
                 [&](const encode::SetFrameInterval&) {},
                 [&](const encode::RefreshLongTermReference&) { refresh_requested = true; },
                 [&](const InvalidateReferences& lost) {
                   if (invalidation) {
                     merge(*invalidation, lost);
                     return;
                   }
                   invalidation = ReferenceInvalidation{.anchor_valid = lost.last_good_frame.has_value(),
                                                        .anchor_frame = lost.last_good_frame.value_or(0),
                                                        .first_lost = lost.first_frame,
                                                        .last_lost = lost.last_frame};
                 },
             },
             command);
}

PendingControls take_pending_controls(Receiver<encode::EncoderControl>& commands) {
  PendingControls pending;
  while (auto command = commands.try_recv()) pending.add(*command);
  return pending;
}

std::expected<void, encode::EncoderError> apply_controls(encode::VideoEncoder& encoder,
                                                         const PendingControls& controls) {
  if (controls.rate_control) {
    if (auto applied = encoder.set_rate_control(*controls.rate_control); !applied) return applied;
  }
  // A keyframe repairs whatever an invalidation or a refresh would have.
  if (controls.keyframe_requested) return encoder.request_keyframe();
  if (controls.invalidation) {
    auto invalidated = encoder.invalidate_references(*controls.invalidation);
    if (!invalidated && !encoder.request_keyframe()) return invalidated;
    return {};
  }
  if (controls.refresh_requested) encoder.refresh_long_term_reference();
  return {};
}

}  // namespace quorv::capture
