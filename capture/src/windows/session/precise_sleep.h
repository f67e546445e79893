#pragma once

// Frame pacing waits of 1 ms to 100 ms that end at the requested instant rather than a timer tick after
// it: a high-resolution waitable timer covers most of the wait and a short busy-wait finishes it.
//
// Threading: any thread may sleep; each thread has its own timer, made on its first sleep and closed
// when the thread ends.

#include <chrono>
#include <cstdint>
#include <optional>

namespace quorv::capture {

using PaceClock = std::chrono::steady_clock;

// Waits until now + duration and returns the instant the wait ended, which is never earlier.
PaceClock::time_point precise_sleep(std::uint64_t seconds, std::uint32_t nanoseconds);

// The decisions behind a sleep, on plain values.

// A duration with nanoseconds below one second.
struct SleepDuration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  friend bool operator==(const SleepDuration&, const SleepDuration&) = default;
};

// Carries whole seconds out of the nanoseconds, saturating at the largest duration.
SleepDuration normalized(std::uint64_t seconds, std::uint32_t nanoseconds);

// now + duration, or the clock's last instant when that lies beyond it.
PaceClock::time_point deadline_after(PaceClock::time_point now, SleepDuration duration);

// How much of a wait the busy-wait finishes: a high-resolution timer ends within about half a
// millisecond of its due time, the ordinary sleep only within one timer period.
inline constexpr std::uint64_t kTimerSpinMarginNs = 700'000;
std::uint64_t spin_margin_ns(bool has_timer, std::uint32_t minimum_period_ms);

// The part of the wait left to the timer or the sleep: duration − margin when the duration is longer
// than the margin, otherwise nothing (the busy-wait does it all).
std::optional<SleepDuration> coarse_part(SleepDuration duration, std::uint64_t margin_ns);

// SetWaitableTimer's relative due time for the duration, in 100 ns units, or nothing when the count
// does not fit a signed 64-bit number.
std::optional<std::int64_t> relative_due_time(SleepDuration duration);

// The minimum timer period in milliseconds from what timeGetDevCaps answered: 1 when it failed.
std::uint32_t minimum_period_from(bool caps_read, std::uint32_t period_min);

// The ordinary sleep's whole milliseconds: rounded down, since the busy-wait finishes what is left and a
// rounded-up sleep would already end past the deadline.
std::uint64_t sleep_milliseconds(SleepDuration duration);

}  // namespace quorv::capture
