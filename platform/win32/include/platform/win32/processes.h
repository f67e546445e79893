#pragma once

// Processes and their main threads. Included through platform/win32.h only.

#include "platform/win32/types.h"

inline constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;
inline constexpr DWORD STILL_ACTIVE = 259;
// lpEnvironment holds WCHAR strings; without it, the block is 8-bit text.
inline constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts a program; with bInheritHandles every inheritable handle is open in the child under the same
// value. An lpEnvironment block (NAME=VALUE strings, each ended by a NUL, the block by one more) is the
// child's whole environment; without one the child inherits this process's. hThread is the child's main
// thread: signalled when the child ends, closed like any handle.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                    LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                    BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                    LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
// Ends a running process at once with uExitCode as its exit code; the process handle is signalled once it
// has ended. A process that has ended already gives ERROR_ACCESS_DENIED.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
// The pseudo handle of this process, (HANDLE)-1, the same value as INVALID_HANDLE_VALUE: closing it does
// nothing, waiting on it waits for this process to end.
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
