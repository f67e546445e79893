// Waitable timers as timerfds: the descriptor polls readable from the due time until the timer is reset,
// which is what a wait on a Windows timer sees.

#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "handle_table.h"
#include "last_error.h"
#include "platform/sim/call_script.h"

using winsim::detail::fail_with;
using winsim::detail::fail_with_errno;

namespace {

// 100 ns units between 1601-01-01, where Windows counts absolute times from, and 1970-01-01.
constexpr LONGLONG kUnixEpochInWindowsTime = 116'444'736'000'000'000;

class WaitableTimer final : public winsim::detail::KernelObject {
 public:
  explicit WaitableTimer(bool manual_reset) : manual_reset_(manual_reset) {}
  winsim::detail::HandleKind kind() const override { return winsim::detail::HandleKind::WaitableTimer; }
  winsim::detail::WaitSource wait_source(int fd) const override {
    return winsim::detail::WaitSource{.readable_fd = fd};
  }
  // A synchronization timer is reset by the wait that saw it signalled; reading the expirations is that
  // reset. Two threads waiting on one such timer at once could both be released, where Windows releases
  // one; no caller shares a synchronization timer between threads.
  bool wait_satisfied(int fd) override {
    if (manual_reset_) return true;
    std::uint64_t expirations = 0;
    while (::read(fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
    return true;
  }

 private:
  bool manual_reset_;
};

// The time until a due time in SetWaitableTimer's form, never zero: a zero it_value would disarm the
// timerfd, where Windows signals a timer whose due time has passed at once.
timespec time_until_due(LONGLONG due) {
  std::int64_t hundreds;
  if (due < 0) {
    hundreds = due == std::numeric_limits<LONGLONG>::min() ? std::numeric_limits<LONGLONG>::max() : -due;
  } else {
    const auto now =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
            std::chrono::system_clock::now().time_since_epoch())
            .count() +
        kUnixEpochInWindowsTime;
    hundreds = due > now ? due - now : 0;
  }
  timespec left{.tv_sec = static_cast<time_t>(hundreds / 10'000'000),
                .tv_nsec = static_cast<long>(hundreds % 10'000'000 * 100)};
  if (left.tv_sec == 0 && left.tv_nsec == 0) left.tv_nsec = 1;
  return left;
}

std::string hex(DWORD value) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  return std::string(digits, end);
}

}  // namespace

HANDLE CreateWaitableTimerExW(LPSECURITY_ATTRIBUTES lpTimerAttributes, LPCWSTR lpTimerName, DWORD dwFlags,
                              DWORD dwDesiredAccess) {
  if (const auto script =
          winsim::detail::OnCall("CreateWaitableTimerExW", winsim::kAnyTarget,
                                 "flags=" + std::to_string(dwFlags) + " access=0x" + hex(dwDesiredAccess));
      script.failed()) {
    fail_with(script.error);
    return nullptr;
  }
  if (lpTimerName != nullptr) {
    fail_with(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool inherit = lpTimerAttributes != nullptr && lpTimerAttributes->bInheritHandle;
  // Relative due times count on the monotonic clock, as Windows counts them on its interrupt time.
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | (inherit ? 0 : TFD_CLOEXEC));
  if (fd < 0) {
    fail_with_errno(errno);
    return nullptr;
  }
  const bool manual_reset = (dwFlags & CREATE_WAITABLE_TIMER_MANUAL_RESET) != 0;
  return winsim::detail::HandleTable::instance().add(fd, std::make_shared<WaitableTimer>(manual_reset));
}

BOOL SetWaitableTimer(HANDLE hTimer, const LARGE_INTEGER* lpDueTime, LONG lPeriod,
                      PTIMERAPCROUTINE pfnCompletionRoutine, LPVOID, BOOL) {
  auto object = winsim::detail::object_or_fail(hTimer);
  if (!object) return FALSE;
  if (object->kind() != winsim::detail::HandleKind::WaitableTimer) return fail_with(ERROR_INVALID_HANDLE);
  if (lpDueTime == nullptr || lPeriod < 0 || pfnCompletionRoutine != nullptr) {
    return fail_with(ERROR_INVALID_PARAMETER);
  }
  if (const auto script = winsim::detail::OnCall(
          "SetWaitableTimer", winsim::TargetOf(hTimer),
          "due=" + std::to_string(lpDueTime->QuadPart) + " period=" + std::to_string(lPeriod));
      script.failed()) {
    return fail_with(script.error);
  }
  // Setting the time also clears the expirations counted so far: a timer set again is not signalled
  // until its new due time, as on Windows.
  const itimerspec setting{
      .it_interval = {.tv_sec = lPeriod / 1000, .tv_nsec = static_cast<long>(lPeriod % 1000) * 1'000'000},
      .it_value = time_until_due(lpDueTime->QuadPart)};
  if (timerfd_settime(winsim::detail::fd_of(hTimer), 0, &setting, nullptr) != 0)
    return fail_with_errno(errno);
  return TRUE;
}
