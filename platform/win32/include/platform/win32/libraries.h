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
// The full path of a loaded library's file, or of the program's own file for a null module. A buffer too
// small gets the truncated path with its NUL, nSize as the result and ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
