// OutputDebugStringW and the local time. The stand-in's debugger is a list that tests read; a null
// string is ignored, as Windows does.

#include "platform/sim/debug_output.h"

#include <time.h>

#include <mutex>

#include "platform/sim/call_script.h"
#include "platform/win32.h"

namespace {

struct DebugLog {
  std::mutex mutex;
  std::vector<std::u16string> strings;
};

DebugLog& debug_log() {
  // Never destroyed: drivers may write while the process ends.
  static auto* log = new DebugLog;
  return *log;
}

}  // namespace

void OutputDebugStringW(LPCWSTR lpOutputString) {
  winsim::detail::OnCall("OutputDebugStringW", winsim::kAnyTarget);
  if (lpOutputString == nullptr) return;
  auto& log = debug_log();
  std::lock_guard lock(log.mutex);
  log.strings.emplace_back(lpOutputString);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
  lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
  lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
  lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
  lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
  lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec);
  lpSystemTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1'000'000);
}

namespace winsim {

std::vector<std::u16string> DebugOutput() {
  auto& log = debug_log();
  std::lock_guard lock(log.mutex);
  return log.strings;
}

void ClearDebugOutput() {
  auto& log = debug_log();
  std::lock_guard lock(log.mutex);
  log.strings.clear();
}

}  // namespace winsim
