// The calling thread's priority, remembered rather than applied: Linux would need privileges to raise it,
// and what callers can observe is the value they set.

#include <pthread.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "last_error.h"
#include "platform/sim/call_script.h"
#include "platform/sim/win32_control.h"
#include "platform/win32.h"
#include "text.h"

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

HRESULT SetThreadDescription(HANDLE hThread, PCWSTR lpThreadDescription) {
  constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80070057);
  constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005);
  const auto outcome = winsim::detail::OnCall("SetThreadDescription", winsim::TargetOf(hThread));
  if (outcome.failed()) return static_cast<HRESULT>(outcome.error);
  if (lpThreadDescription == nullptr) return kInvalidArgument;
  if (hThread != GetCurrentThread()) return kAccessDenied;
  std::string name;
  if (!winsim::detail::utf16_to_utf8(lpThreadDescription, name)) return kInvalidArgument;
  // Linux keeps 15 bytes; cut on a character boundary so the name stays valid UTF-8.
  std::size_t keep = std::min<std::size_t>(name.size(), 15);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  name.resize(keep);
  pthread_setname_np(pthread_self(), name.c_str());
  return 0;  // S_OK
}
