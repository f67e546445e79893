#pragma once

// Loading a library at run time and finding its exports. Included through platform/win32.h only.

#include <cstdint>

#include "platform/win32/types.h"

using INT_PTR = std::intptr_t;
using FARPROC = INT_PTR (*)();

inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;

// The path names the shared library itself; the stand-in does not search the Windows library paths.
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);
