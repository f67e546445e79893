// ReadFile and WriteFile on any handle: the object behind the handle decides what they mean; only device
// handles take an OVERLAPPED.

#include <algorithm>
#include <memory>
#include <string>

#include "device_files.h"
#include "handle_table.h"
#include "last_error.h"
#include "platform/sim/call_script.h"

namespace {

using winsim::detail::fail_with;
using winsim::detail::KernelObject;

// The checks both calls make before any I/O, and the byte count a script may shorten. Null with the last
// error set when the call must fail.
std::shared_ptr<KernelObject> begin_io(const char* operation, HANDLE handle, DWORD requested,
                                       LPDWORD transferred, DWORD& count) {
  if (transferred != nullptr) *transferred = 0;
  auto object = winsim::detail::object_or_fail(handle);
  if (!object) return nullptr;
  const auto script =
      winsim::detail::OnCall(operation, winsim::TargetOf(handle), "bytes=" + std::to_string(requested));
  if (script.failed()) {
    fail_with(script.error);
    return nullptr;
  }
  count = static_cast<DWORD>(std::min<std::uint64_t>(requested, script.limit));
  return object;
}

}  // namespace

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  DWORD count = 0;
  auto object = begin_io("ReadFile", hFile, nNumberOfBytesToRead, lpNumberOfBytesRead, count);
  if (!object) return FALSE;
  if (lpOverlapped != nullptr) {
    return winsim::detail::start_overlapped_io(
        *object, {.operation = winsim::DeviceIoOperation::Read, .output = lpBuffer, .output_size = count},
        lpOverlapped, lpNumberOfBytesRead);
  }
  DWORD got = 0;
  if (!object->read(winsim::detail::fd_of(hFile), lpBuffer, count, got)) return FALSE;
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = got;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
  DWORD count = 0;
  auto object = begin_io("WriteFile", hFile, nNumberOfBytesToWrite, lpNumberOfBytesWritten, count);
  if (!object) return FALSE;
  if (lpOverlapped != nullptr) {
    return winsim::detail::start_overlapped_io(
        *object, {.operation = winsim::DeviceIoOperation::Write, .input = lpBuffer, .input_size = count},
        lpOverlapped, lpNumberOfBytesWritten);
  }
  // A scripted short write of nothing still succeeds, as a pipe under pressure may.
  if (count == 0 && nNumberOfBytesToWrite != 0) return TRUE;
  DWORD put = 0;
  if (!object->write(winsim::detail::fd_of(hFile), lpBuffer, count, put)) return FALSE;
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = put;
  return TRUE;
}
