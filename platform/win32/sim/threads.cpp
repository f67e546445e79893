// The calling thread's priority, remembered rather than applied: Linux would need privileges to raise it,
// and what callers can observe is the value they set.

#include <ctime>

#include "last_error.h"
#include "platform/sim/call_script.h"
#include "platform/sim/win32_control.h"
#include "platform/win32.h"

namespace {

thread_local int thread_priority = THREAD_PRIORITY_NORMAL;

bool valid_priority(int priority) {
  return (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
         priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
}

}  // namespace

namespace winsim {

int ThreadPriority() {
  return thread_priority;
}

}  // namespace winsim

HANDLE GetCurrentThread() {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
  const auto outcome = winsim::detail::OnCall("SetThreadPriority", winsim::TargetOf(hThread),
                                              "priority=" + std::to_string(nPriority));
  if (outcome.failed()) return winsim::detail::fail_with(outcome.error);
  if (hThread != GetCurrentThread()) return winsim::detail::fail_with(ERROR_ACCESS_DENIED);
  if (!valid_priority(nPriority)) return winsim::detail::fail_with(ERROR_INVALID_PARAMETER);
  thread_priority = nPriority;
  return TRUE;
}

int GetThreadPriority(HANDLE hThread) {
  const auto outcome = winsim::detail::OnCall("GetThreadPriority", winsim::TargetOf(hThread));
  if (outcome.failed()) {
    SetLastError(outcome.error);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  if (hThread != GetCurrentThread()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return thread_priority;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  const auto outcome = winsim::detail::OnCall("QueryPerformanceCounter", winsim::kAnyTarget);
  if (outcome.failed()) return winsim::detail::fail_with(outcome.error);
  if (lpPerformanceCount == nullptr) return winsim::detail::fail_with(ERROR_INVALID_PARAMETER);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  lpPerformanceCount->QuadPart = static_cast<LONGLONG>(now.tv_sec) * 10'000'000 + now.tv_nsec / 100;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  const auto outcome = winsim::detail::OnCall("QueryPerformanceFrequency", winsim::kAnyTarget);
  if (outcome.failed()) return winsim::detail::fail_with(outcome.error);
  if (lpFrequency == nullptr) return winsim::detail::fail_with(ERROR_INVALID_PARAMETER);
  lpFrequency->QuadPart = 10'000'000;
  return TRUE;
}
