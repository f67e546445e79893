#pragma once

// Waitable timers, the multimedia timer resolution, Sleep and the processor's spin-wait hint. Included
// through platform/win32.h only.

#include <cstdint>

#include "platform/win32/types.h"

using LONGLONG = std::int64_t;
using MMRESULT = UINT;

// System code reads and writes QuadPart only; the SDK's anonymous member struct is a language extension
// that the warnings here refuse, and nothing needs it.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  std::uint64_t QuadPart;
};

using PTIMERAPCROUTINE = void (*)(LPVOID lpArgToCompletionRoutine, DWORD dwTimerLowValue,
                                  DWORD dwTimerHighValue);

inline constexpr DWORD CREATE_WAITABLE_TIMER_MANUAL_RESET = 0x00000001;
inline constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
inline constexpr DWORD TIMER_ALL_ACCESS = 0x001F0003;

// Without CREATE_WAITABLE_TIMER_MANUAL_RESET the timer is a synchronization timer: the wait that sees it
// signalled resets it. Named timers are not part of the stand-in and are refused with
// ERROR_INVALID_PARAMETER.
HANDLE CreateWaitableTimerExW(LPSECURITY_ATTRIBUTES lpTimerAttributes, LPCWSTR lpTimerName, DWORD dwFlags,
                              DWORD dwDesiredAccess);
// A negative due time is relative, in 100 ns units; a positive one is an absolute UTC time in 100 ns units
// since 1601, taken as the distance from the present system time when the call is made. Completion
// routines are not part of the stand-in and are refused the same way; fResume is ignored, as Windows does on
// machines that cannot wake from sleep.
BOOL SetWaitableTimer(HANDLE hTimer, const LARGE_INTEGER* lpDueTime, LONG lPeriod,
                      PTIMERAPCROUTINE pfnCompletionRoutine, LPVOID lpArgToCompletionRoutine, BOOL fResume);

void Sleep(DWORD dwMilliseconds);

// The SDK's macro is a pause (x86) or yield (ARM) instruction; here it is a function of the same name.
void YieldProcessor();

struct TIMECAPS {
  UINT wPeriodMin;
  UINT wPeriodMax;
};
using LPTIMECAPS = TIMECAPS*;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;

MMRESULT timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc);
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);

static_assert(sizeof(LARGE_INTEGER) == 8 && sizeof(TIMECAPS) == 8);
