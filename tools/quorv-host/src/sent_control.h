#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "control_schedule.h"

namespace quorv::host {

// A control message as it went out: after how many received frames, and how long after the first one.
struct SentControl {
  ScheduledControl scheduled;
  std::uint64_t at_frame = 0;
  std::optional<std::chrono::milliseconds> after_first_frame;
};

}  // namespace quorv::host
