// Sleep, the multimedia timer resolution and the spin-wait hint. Linux sleeps are already as fine as its
// timers allow, so a raised resolution changes nothing here; the stand-in only checks and records the
// periods asked for, which is what a test can tell.

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/sim/call_script.h"
#include "platform/sim/win32_control.h"

namespace {

// The range a current Windows reports.
std::atomic<UINT> minimum_period{1};
std::atomic<UINT> maximum_period{1'000'000};

bool period_in_range(UINT period) {
  return period >= minimum_period.load() && period <= maximum_period.load();
}

// Raising and restoring the resolution accept the same range of periods.
MMRESULT period_call(std::string_view operation, UINT period) {
  if (const auto script =
          winsim::detail::OnCall(operation, winsim::kAnyTarget, "period=" + std::to_string(period));
      script.failed()) {
    return script.error;
  }
  return period_in_range(period) ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

void sleep_for(timespec left) {
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

}  // namespace

namespace winsim {

void SetTimerCapabilities(UINT minimum, UINT maximum) {
  minimum_period.store(minimum);
  maximum_period.store(maximum);
}

}  // namespace winsim

void Sleep(DWORD dwMilliseconds) {
  winsim::detail::OnCall("Sleep", winsim::kAnyTarget, "milliseconds=" + std::to_string(dwMilliseconds));
  if (dwMilliseconds == 0) {
    // Windows gives the rest of the time slice to another ready thread.
    sched_yield();
    return;
  }
  if (dwMilliseconds == INFINITE) {
    while (true) sleep_for(timespec{.tv_sec = 3600, .tv_nsec = 0});
  }
  sleep_for(timespec{.tv_sec = static_cast<time_t>(dwMilliseconds / 1000),
                     .tv_nsec = static_cast<long>(dwMilliseconds % 1000) * 1'000'000});
}

void YieldProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

MMRESULT timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc) {
  if (const auto script = winsim::detail::OnCall("timeGetDevCaps", winsim::kAnyTarget); script.failed()) {
    return script.error;
  }
  if (ptc == nullptr || cbtc < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  ptc->wPeriodMin = minimum_period.load();
  ptc->wPeriodMax = maximum_period.load();
  return MMSYSERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT uPeriod) {
  return period_call("timeBeginPeriod", uPeriod);
}

MMRESULT timeEndPeriod(UINT uPeriod) {
  return period_call("timeEndPeriod", uPeriod);
}
