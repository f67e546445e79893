#pragma once

// The process GPU scheduling priority, exported by gdi32. mingw-w64 has no d3dkmthk.h, so both builds
// declare it here. Included through platform/d3d11.h only.

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/win32.h"
#endif

using NTSTATUS = LONG;

#if !defined(_WIN32)
inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
inline constexpr NTSTATUS STATUS_PRIVILEGE_NOT_HELD = static_cast<NTSTATUS>(0xC0000061);
#endif

enum D3DKMT_SCHEDULINGPRIORITYCLASS {
  D3DKMT_SCHEDULINGPRIORITYCLASS_IDLE = 0,
  D3DKMT_SCHEDULINGPRIORITYCLASS_BELOW_NORMAL = 1,
  D3DKMT_SCHEDULINGPRIORITYCLASS_NORMAL = 2,
  D3DKMT_SCHEDULINGPRIORITYCLASS_ABOVE_NORMAL = 3,
  D3DKMT_SCHEDULINGPRIORITYCLASS_HIGH = 4,
  D3DKMT_SCHEDULINGPRIORITYCLASS_REALTIME = 5,
};

extern "C" NTSTATUS WINAPI D3DKMTSetProcessSchedulingPriorityClass(HANDLE hProcess,
                                                                   D3DKMT_SCHEDULINGPRIORITYCLASS Priority);
