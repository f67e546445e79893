#pragma once

// A clock for the capture loop that a test steps: every sleep of the loop waits until the test lets it go
// on, and time moves only by the sleeps (and whatever stall the test adds). The loop's behaviour can then
// be checked turn by turn, without depending on how fast the machine runs.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "windows/capture/wgc/wgc_capture.h"

namespace quorv::capture {

class SteppedClock {
 public:
  explicit SteppedClock(PaceClock::time_point start) : now_(start) {}

  CaptureClock clock();

  // Waits until the loop sleeps; false when it ended instead.
  bool wait_until_sleeping();
  // Ends the sleep the loop is in, with time moved on by its length plus `stall`, and waits until the loop
  // sleeps again; false when it ended instead.
  bool step(std::chrono::nanoseconds stall = {});
  // The loop's thread has returned; no sleep will come.
  void finish();

  PaceClock::time_point now() const;

 private:
  void sleep(std::chrono::nanoseconds wait);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  PaceClock::time_point now_;
  std::optional<std::chrono::nanoseconds> sleeping_;
  std::uint64_t wakes_ = 0;
  bool finished_ = false;
};

}  // namespace quorv::capture
