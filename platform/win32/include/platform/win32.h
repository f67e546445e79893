#pragma once

// Kernel32 and friends: handles, pipes and named pipes, files, events, file mappings, libraries, waits,
// timers, processes, threads, tokens, security descriptors and terminal services, windows and the display
// configuration, error texts and text conversion. On Windows this is the SDK; elsewhere it declares the
// stand-in in platform/win32/sim, one header per API family under platform/win32/, which keeps Windows' type
// sizes (LLP64), its values and its error codes.

#if defined(_WIN32)
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
// The timer resolution calls (timeGetDevCaps, timeBeginPeriod, timeEndPeriod) live in winmm.
#include <timeapi.h>
// WTSQueryUserToken lives in wtsapi32.
#include <wtsapi32.h>
// CTL_CODE and the transfer methods of I/O control codes.
#include <winioctl.h>
// Security descriptors from SDDL text.
#include <sddl.h>
// mingw-w64 10 lacks this flag of CreateWaitableTimerExW (Windows 10 1803 and later).
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
// mingw-w64 10's kernel32 exports SetThreadDescription (Windows 10 1607 and later) but its headers do not
// declare it.
extern "C" __declspec(dllimport) HRESULT WINAPI
    SetThreadDescription(HANDLE hThread, PCWSTR lpThreadDescription);
#else
// The GUID structure and DEFINE_GUID come with it, as with windows.h.
#include "platform/guiddef.h"
#include "platform/win32/command_line.h"
#include "platform/win32/console.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/device_io.h"
#include "platform/win32/display_config.h"
#include "platform/win32/environment.h"
#include "platform/win32/error_text.h"
#include "platform/win32/errors.h"
#include "platform/win32/events.h"
#include "platform/win32/file_mappings.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/libraries.h"
#include "platform/win32/named_pipes.h"
#include "platform/win32/pipes.h"
#include "platform/win32/processes.h"
#include "platform/win32/security.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/text.h"
#include "platform/win32/threads.h"
#include "platform/win32/timers.h"
#include "platform/win32/tokens.h"
#include "platform/win32/types.h"
#include "platform/win32/windowing.h"
#endif
