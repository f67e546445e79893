#pragma once

// I/O controls sent to a device opened with CreateFileW, cancelling a handle's pending I/O, and the
// results of overlapped I/O. Included through platform/win32.h only.

#include "platform/win32/files.h"
#include "platform/win32/io_control_codes.h"
#include "platform/win32/types.h"

inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_IO_INCOMPLETE = 996;
inline constexpr DWORD ERROR_IO_PENDING = 997;
inline constexpr DWORD ERROR_NOT_FOUND = 1168;

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped);
// Without an OVERLAPPED, every I/O of the handle that is still pending, from any thread; with one, the
// I/O started with it (ERROR_NOT_FOUND when it is not pending).
BOOL CancelIoEx(HANDLE hFile, LPOVERLAPPED lpOverlapped);

// The result of an I/O started with this OVERLAPPED: its byte count, and FALSE with the Win32 error of its
// status when that is an error or a warning. While it is pending: ERROR_IO_INCOMPLETE, or with bWait
// the call waits for it.
BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                         BOOL bWait);

#define HasOverlappedIoCompleted(lpOverlapped) ((lpOverlapped)->Internal != 0x00000103)
