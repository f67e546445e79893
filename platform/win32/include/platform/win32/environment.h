#pragma once

// The process environment. Included through platform/win32.h only.

#include "platform/win32/types.h"

inline constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;

// The value's length without its terminator when it fits in nSize units, else the size it needs with its
// terminator; 0 with ERROR_ENVVAR_NOT_FOUND when the variable is not set.
DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
// A null value removes the variable.
BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);
// A copy of this process's environment: NAME=VALUE strings, each ended by a NUL, the block by one more.
// Released with FreeEnvironmentStringsW.
LPWSTR GetEnvironmentStringsW();
BOOL FreeEnvironmentStringsW(LPWSTR penv);
