#pragma once

// The calling thread's scheduling priority and the high-resolution performance counter. Included through
// platform/win32.h only.

#include "platform/win32/timers.h"
#include "platform/win32/types.h"

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// The pseudo handle of the calling thread, (HANDLE)-2: it names whichever thread uses it, and closing it
// does nothing.
HANDLE GetCurrentThread();
// The stand-in remembers the priority per thread without changing how Linux schedules it, and only for
// the pseudo handle: another thread's handle is ERROR_ACCESS_DENIED.
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
int GetThreadPriority(HANDLE hThread);

// Names the thread for debuggers and crash dumps. The stand-in names the calling thread (through the
// pseudo handle only, as SetThreadPriority) with the first 15 UTF-8 bytes of the name, Linux's limit.
HRESULT SetThreadDescription(HANDLE hThread, PCWSTR lpThreadDescription);

// 100 ns ticks of CLOCK_MONOTONIC: the frequency is 10 MHz, as on current Windows.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
