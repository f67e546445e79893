// ReadFile and WriteFile on any handle: the object behind the handle decides what they mean.

#include <algorithm>

#include "handle_table.h"
#include "last_error.h"
#include "platform/sim/call_script.h"

using winsim::detail::fail_with;

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
  if (lpOverlapped != nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  auto object = winsim::detail::object_or_fail(hFile);
  if (!object) return FALSE;
  const auto script = winsim::detail::OnCall("ReadFile", reinterpret_cast<std::uintptr_t>(hFile),
                                             "bytes=" + std::to_string(nNumberOfBytesToRead));
  if (script.failed()) return fail_with(script.error);
  const DWORD count = static_cast<DWORD>(std::min<std::uint64_t>(nNumberOfBytesToRead, script.limit));
  DWORD got = 0;
  if (!object->read(winsim::detail::fd_of(hFile), lpBuffer, count, got)) return FALSE;
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = got;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
  if (lpOverlapped != nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  auto object = winsim::detail::object_or_fail(hFile);
  if (!object) return FALSE;
  const auto script = winsim::detail::OnCall("WriteFile", reinterpret_cast<std::uintptr_t>(hFile),
                                             "bytes=" + std::to_string(nNumberOfBytesToWrite));
  if (script.failed()) return fail_with(script.error);
  const DWORD count = static_cast<DWORD>(std::min<std::uint64_t>(nNumberOfBytesToWrite, script.limit));
  // A scripted short write of nothing still succeeds, as a pipe under pressure may.
  if (count == 0 && nNumberOfBytesToWrite != 0) return TRUE;
  DWORD put = 0;
  if (!object->write(winsim::detail::fd_of(hFile), lpBuffer, count, put)) return FALSE;
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = put;
  return TRUE;
}
