#pragma once

// Events, unnamed or named; a named one is seen by every process of the machine that opens the name.
// Included through platform/win32.h only.

#include "platform/win32/types.h"

inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;

// Names live in two namespaces, "Global\" and "Local\"; a name without a prefix is a "Local\" one. When the
// name exists already the call opens that event, keeps its type and state and reports
// ERROR_ALREADY_EXISTS; a name that belongs to another kind of object fails with ERROR_INVALID_HANDLE.
// The stand-in's handles to events and sections are never inherited: the security attributes and
// bInheritHandle are ignored.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR lpName);
HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
