#include "stepped_clock.h"

#include <gtest/gtest.h>

namespace quorv::capture {
namespace {

// Far beyond any loop turn; only a hung loop reaches it.
constexpr std::chrono::seconds kTurnLimit{20};

}  // namespace

CaptureClock SteppedClock::clock() {
  return CaptureClock{.now = [this] { return now(); },
                      .sleep = [this](std::chrono::nanoseconds wait) { sleep(wait); }};
}

PaceClock::time_point SteppedClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void SteppedClock::sleep(std::chrono::nanoseconds wait) {
  std::unique_lock lock(mutex_);
  sleeping_ = wait;
  const std::uint64_t wake = wakes_ + 1;
  changed_.notify_all();
  changed_.wait(lock, [&] { return wakes_ >= wake; });
}

bool SteppedClock::wait_until_sleeping() {
  std::unique_lock lock(mutex_);
  const bool settled =
      changed_.wait_for(lock, kTurnLimit, [&] { return sleeping_.has_value() || finished_; });
  EXPECT_TRUE(settled) << "the capture loop neither slept nor ended";
  return sleeping_.has_value();
}

bool SteppedClock::step(std::chrono::nanoseconds stall) {
  if (!wait_until_sleeping()) return false;
  {
    std::lock_guard lock(mutex_);
    now_ += *sleeping_ + stall;
    sleeping_.reset();
    ++wakes_;
  }
  changed_.notify_all();
  return wait_until_sleeping();
}

void SteppedClock::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

}  // namespace quorv::capture
