#pragma once

// User32 windows: top-level window enumeration, visibility and text, and the invariant-locale case
// mapping that goes with comparing window texts. Included through platform/win32.h only.
//
// Window handles are not kernel handles: the stand-in hands them out for the windows of its world
// (platform/sim/world.h), and they never enter the handle table.

#include "platform/win32/types.h"

using LPARAM = std::intptr_t;
struct HWND__;
using HWND = HWND__*;
using WNDENUMPROC = BOOL(WINAPI*)(HWND, LPARAM);

inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
HWND GetDesktopWindow();
// The desktop window's rectangle is the primary monitor's.
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);

inline constexpr DWORD MONITOR_DEFAULTTONULL = 0x00000000;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 0x00000001;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x00000002;

// The active monitor with the largest intersection with the window (the first in adapter and output order
// on a tie); for a window on no monitor, by dwFlags: none, the primary one, or the one closest to the
// window. The desktop window is on the primary monitor. An invalid window is ERROR_INVALID_WINDOW_HANDLE.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags);

struct NLSVERSIONINFO;
using LPNLSVERSIONINFO = NLSVERSIONINFO*;

inline constexpr LPCWSTR LOCALE_NAME_INVARIANT = u"";
inline constexpr DWORD LCMAP_LOWERCASE = 0x00000100;

int LCMapStringEx(LPCWSTR lpLocaleName, DWORD dwMapFlags, LPCWSTR lpSrcStr, int cchSrc, LPWSTR lpDestStr,
                  int cchDest, LPNLSVERSIONINFO lpVersionInformation, LPVOID lpReserved, LPARAM sortHandle);
