#include "windows/capture/wgc/frame_pacer.h"

#include <algorithm>
#include <limits>

namespace quorv::capture {
namespace {

constexpr std::uint64_t kHundredsPerSecond = 10'000'000;
constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

FramePacer::FramePacer(std::uint32_t frame_rate_num, std::uint32_t frame_rate_den,
                       PaceClock::time_point start)
    : interval_(static_cast<std::int64_t>(std::uint64_t{frame_rate_den} * kNanosecondsPerSecond /
                                          std::max<std::uint32_t>(frame_rate_num, 1))),
      duration_(kHundredsPerSecond / std::max<std::uint32_t>(frame_rate_num, 1)),
      rate_(std::max<std::uint32_t>(frame_rate_num, 1)),
      next_due_(start) {}

std::int64_t FramePacer::timestamp() const {
  // sent × 10^7 ÷ rate without overflowing the product for any count a capture can reach.
  const std::uint64_t whole = sent_ / rate_;
  const std::uint64_t part = sent_ % rate_;
  const std::uint64_t hundreds = whole * kHundredsPerSecond + part * kHundredsPerSecond / rate_;
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(hundreds, std::numeric_limits<std::int64_t>::max()));
}

void FramePacer::sent(PaceClock::time_point now) {
  if (sent_ != std::numeric_limits<std::uint64_t>::max()) ++sent_;
  if (interval_ <= std::chrono::nanoseconds::zero()) {
    next_due_ = now;
    return;
  }
  // Whole intervals at once: after a long stall the next slot is the first one after now.
  if (next_due_ <= now) next_due_ += ((now - next_due_) / interval_ + 1) * interval_;
}

}  // namespace quorv::capture
