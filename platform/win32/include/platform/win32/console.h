#pragma once

// The standard handles and whether one of them is a console. Included through platform/win32.h only.

#include "platform/win32/types.h"

inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

inline constexpr DWORD ENABLE_PROCESSED_INPUT = 0x0001;
inline constexpr DWORD ENABLE_LINE_INPUT = 0x0002;
inline constexpr DWORD ENABLE_ECHO_INPUT = 0x0004;
inline constexpr DWORD ENABLE_PROCESSED_OUTPUT = 0x0001;
inline constexpr DWORD ENABLE_WRAP_AT_EOL_OUTPUT = 0x0002;

// INVALID_HANDLE_VALUE with ERROR_INVALID_PARAMETER for any other value of nStdHandle.
HANDLE GetStdHandle(DWORD nStdHandle);
// Fails with ERROR_INVALID_HANDLE for a handle that is not a console: a file, a pipe, or no handle.
BOOL GetConsoleMode(HANDLE hConsoleHandle, LPDWORD lpMode);
