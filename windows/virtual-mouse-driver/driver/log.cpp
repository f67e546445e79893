// The driver's log, for a debugger or DebugView: one timestamped line per message.

#include "driver.h"

VOID QuorvMouseLog(PCWSTR Format, ...) {
  WCHAR message[kQuorvMouseLogMessageLength];
  va_list arguments;
  va_start(arguments, Format);
  // A message that does not fit is logged cut rather than dropped.
  static_cast<void>(StringCchVPrintfW(message, kQuorvMouseLogMessageLength, Format, arguments));
  va_end(arguments);
  QuorvMouseWriteLogLine(message);
}

VOID QuorvMouseWriteLogLine(PCWSTR Message) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR line[kQuorvMouseLogLineLength];
  static_cast<void>(StringCchPrintfW(
      line, kQuorvMouseLogLineLength, TEXT("[%04u-%02u-%02u %02u:%02u:%02u.%03u] %ls\r\n"), now.wYear,
      now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, Message));
  OutputDebugStringW(line);
}
