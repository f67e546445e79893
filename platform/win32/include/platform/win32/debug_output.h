#pragma once

// Text for an attached debugger and the local wall-clock time. Included through platform/win32.h only.

#include "platform/win32/types.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using PSYSTEMTIME = SYSTEMTIME*;
using LPSYSTEMTIME = SYSTEMTIME*;
static_assert(sizeof(SYSTEMTIME) == 16);

// The time in the machine's time zone, to the millisecond; wDayOfWeek counts from Sunday = 0.
void GetLocalTime(LPSYSTEMTIME lpSystemTime);

// Hands a terminated string to the debugger; without one nothing is shown. The stand-in keeps every
// string (platform/sim/debug_output.h).
void OutputDebugStringW(LPCWSTR lpOutputString);
