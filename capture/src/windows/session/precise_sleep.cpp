#include "windows/session/precise_sleep.h"

#include <platform/owned_handle.h>
#include <platform/win32.h>

#include <algorithm>
#include <limits>
#include <type_traits>

namespace quorv::capture {
namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::uint64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr std::uint64_t kHundredsPerSecond = 10'000'000;
// The longest single Sleep: INFINITE itself would never return.
constexpr std::uint64_t kLongestSleepMs = INFINITE - 1;

static_assert(std::is_same_v<PaceClock::duration, std::chrono::nanoseconds>);

// This thread's timer. A thread whose timer cannot be made (a Windows before 10 1803 has no
// high-resolution timers) sleeps in fallback mode for the rest of its life rather than asking again
// before every frame.
class ThreadTimer {
 public:
  ThreadTimer()
      : timer_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS)) {}
  HANDLE get() const { return timer_.get(); }
  bool fallback() const { return !timer_; }

 private:
  OwnedHandle timer_;
};

ThreadTimer& this_thread_timer() {
  thread_local ThreadTimer timer;
  return timer;
}

// Asked once per process: the period does not change while the system runs, and the static's guarded
// initialisation makes concurrent first callers share one query.
std::uint32_t minimum_timer_period() {
  static const std::uint32_t period = [] {
    TIMECAPS caps{};
    const bool read = timeGetDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR;
    return minimum_period_from(read, caps.wPeriodMin);
  }();
  return period;
}

void ordinary_sleep(SleepDuration duration) {
  std::uint64_t left = sleep_milliseconds(duration);
  do {
    const std::uint64_t step = std::min(left, kLongestSleepMs);
    Sleep(static_cast<DWORD>(step));
    left -= step;
  } while (left > 0);
}

bool timer_wait(HANDLE timer, SleepDuration duration) {
  const auto due = relative_due_time(duration);
  if (!due) return false;
  LARGE_INTEGER due_time{};
  due_time.QuadPart = *due;
  return SetWaitableTimer(timer, &due_time, 0, nullptr, nullptr, FALSE) &&
         WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0;
}

void coarse_wait(const ThreadTimer& timer, SleepDuration duration) {
  if (!timer.fallback() && timer_wait(timer.get(), duration)) return;
  // The ordinary sleep ends on a timer tick; raising the resolution to the finest period makes those
  // ticks come as often as the system allows, for this sleep only. A period the system refused must not
  // be ended.
  const UINT period = minimum_timer_period();
  const bool raised = timeBeginPeriod(period) == TIMERR_NOERROR;
  ordinary_sleep(duration);
  if (raised) timeEndPeriod(period);
}

}  // namespace

SleepDuration normalized(std::uint64_t seconds, std::uint32_t nanoseconds) {
  const std::uint64_t carried = nanoseconds / kNanosecondsPerSecond;
  if (seconds > std::numeric_limits<std::uint64_t>::max() - carried) {
    return SleepDuration{std::numeric_limits<std::uint64_t>::max(),
                         static_cast<std::uint32_t>(kNanosecondsPerSecond - 1)};
  }
  return SleepDuration{seconds + carried, static_cast<std::uint32_t>(nanoseconds % kNanosecondsPerSecond)};
}

PaceClock::time_point deadline_after(PaceClock::time_point now, SleepDuration duration) {
  const auto room = static_cast<std::uint64_t>((PaceClock::time_point::max() - now).count());
  if (duration.seconds > room / kNanosecondsPerSecond) return PaceClock::time_point::max();
  const std::uint64_t total = duration.seconds * kNanosecondsPerSecond + duration.nanoseconds;
  if (total > room) return PaceClock::time_point::max();
  return now + std::chrono::nanoseconds(static_cast<std::int64_t>(total));
}

std::uint64_t spin_margin_ns(bool has_timer, std::uint32_t minimum_period_ms) {
  return has_timer ? kTimerSpinMarginNs : std::uint64_t{minimum_period_ms} * kNanosecondsPerMillisecond;
}

std::optional<SleepDuration> coarse_part(SleepDuration duration, std::uint64_t margin_ns) {
  const std::uint64_t margin_seconds = margin_ns / kNanosecondsPerSecond;
  const auto margin_nanoseconds = static_cast<std::uint32_t>(margin_ns % kNanosecondsPerSecond);
  if (duration.seconds < margin_seconds ||
      (duration.seconds == margin_seconds && duration.nanoseconds <= margin_nanoseconds)) {
    return std::nullopt;
  }
  if (duration.nanoseconds >= margin_nanoseconds) {
    return SleepDuration{duration.seconds - margin_seconds, duration.nanoseconds - margin_nanoseconds};
  }
  return SleepDuration{
      duration.seconds - margin_seconds - 1,
      static_cast<std::uint32_t>(duration.nanoseconds + kNanosecondsPerSecond - margin_nanoseconds)};
}

std::optional<std::int64_t> relative_due_time(SleepDuration duration) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::uint64_t hundreds = duration.nanoseconds / 100;
  if (duration.seconds > (kMax - hundreds) / kHundredsPerSecond) return std::nullopt;
  return -static_cast<std::int64_t>(duration.seconds * kHundredsPerSecond + hundreds);
}

std::uint32_t minimum_period_from(bool caps_read, std::uint32_t period_min) {
  // A reported minimum of 0 is no period timeBeginPeriod accepts; 1 ms is the finest any Windows offers.
  return caps_read && period_min > 0 ? period_min : 1;
}

std::uint64_t sleep_milliseconds(SleepDuration duration) {
  constexpr std::uint64_t kMsPerSecond = 1000;
  const std::uint64_t whole = duration.nanoseconds / kNanosecondsPerMillisecond;
  if (duration.seconds > (std::numeric_limits<std::uint64_t>::max() - whole) / kMsPerSecond) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return duration.seconds * kMsPerSecond + whole;
}

PaceClock::time_point precise_sleep(std::uint64_t seconds, std::uint32_t nanoseconds) {
  const SleepDuration duration = normalized(seconds, nanoseconds);
  const PaceClock::time_point deadline = deadline_after(PaceClock::now(), duration);
  const ThreadTimer& timer = this_thread_timer();
  const std::uint64_t margin =
      timer.fallback() ? spin_margin_ns(false, minimum_timer_period()) : spin_margin_ns(true, 0);
  if (const auto coarse = coarse_part(duration, margin)) coarse_wait(timer, *coarse);
  PaceClock::time_point now;
  while ((now = PaceClock::now()) < deadline) YieldProcessor();
  return now;
}

}  // namespace quorv::capture
