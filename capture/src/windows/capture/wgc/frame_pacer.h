#pragma once

#include <chrono>
#include <cstdint>

#include "windows/session/precise_sleep.h"

namespace quorv::capture {

// When the capture thread may send its next frame, and the synthetic times it carries. Frames go out no
// more often than the rate; slots that passed while nothing could be sent are skipped, never made up.
class FramePacer {
 public:
  FramePacer(std::uint32_t frame_rate_num, std::uint32_t frame_rate_den, PaceClock::time_point start);

  bool due(PaceClock::time_point now) const { return now >= next_due_; }

  // The next frame's presentation time and duration, in 100-ns units.
  std::int64_t timestamp() const;
  std::uint64_t duration() const { return duration_; }

  // A frame went out at `now`: count it and move the due time past now by whole intervals.
  void sent(PaceClock::time_point now);

  std::uint64_t sent_count() const { return sent_; }
  PaceClock::time_point next_due() const { return next_due_; }

 private:
  std::chrono::nanoseconds interval_;
  std::uint64_t duration_;
  std::uint32_t rate_;
  PaceClock::time_point next_due_;
  std::uint64_t sent_ = 0;
};

}  // namespace quorv::capture
