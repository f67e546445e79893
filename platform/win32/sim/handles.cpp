// Anonymous pipes and handle I/O: a handle is its file descriptor, so a child started with the decimal
// handle values finds them open under the same numbers, as an inheriting Windows child does.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>

#include "platform/win32.h"
#include "posix_errors.h"
#include "process_table.h"
#include "write_scripts.h"

namespace winsim::detail {
namespace {
thread_local DWORD last_error = ERROR_SUCCESS;
}  // namespace

DWORD win32_error_from_errno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EISDIR:
      return ERROR_DIRECTORY;
    case EPIPE:
      // Writing to a pipe whose reader has closed: Windows reports "The pipe is being closed."
      return ERROR_NO_DATA;
    case ENOEXEC:
      return ERROR_BAD_FORMAT;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_WRITE_FAULT;
  }
}

BOOL fail_with(DWORD error) {
  last_error = error;
  return FALSE;
}

BOOL fail_with_errno(int error) {
  return fail_with(win32_error_from_errno(error));
}

}  // namespace winsim::detail

using winsim::detail::fail_with;
using winsim::detail::fail_with_errno;
using winsim::detail::fd_of;
using winsim::detail::handle_of;

namespace {

// A write to a pipe without a reader must come back as an error value, as on Windows, instead of a
// signal that ends the process.
void ignore_broken_pipe_signal() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

bool is_pipe(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

bool is_usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

DWORD GetLastError() {
  return winsim::detail::last_error;
}

void SetLastError(DWORD dwErrCode) {
  winsim::detail::last_error = dwErrCode;
}

BOOL CreatePipe(PHANDLE hReadPipe, PHANDLE hWritePipe, LPSECURITY_ATTRIBUTES lpPipeAttributes, DWORD) {
  if (hReadPipe == nullptr || hWritePipe == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  const bool inherit = lpPipeAttributes != nullptr && lpPipeAttributes->bInheritHandle;
  int fds[2];
  if (pipe2(fds, inherit ? 0 : O_CLOEXEC) != 0) return fail_with_errno(errno);
  *hReadPipe = handle_of(fds[0]);
  *hWritePipe = handle_of(fds[1]);
  return TRUE;
}

BOOL SetHandleInformation(HANDLE hObject, DWORD dwMask, DWORD dwFlags) {
  if (!is_usable(hObject)) return fail_with(ERROR_INVALID_HANDLE);
  if ((dwMask & HANDLE_FLAG_INHERIT) == 0) return TRUE;
  const int fd = fd_of(hObject);
  const int flags = fcntl(fd, F_GETFD);
  if (flags < 0) return fail_with_errno(errno);
  const int updated = (dwFlags & HANDLE_FLAG_INHERIT) != 0 ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC;
  if (fcntl(fd, F_SETFD, updated) != 0) return fail_with_errno(errno);
  return TRUE;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
  if (lpOverlapped != nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  if (!is_usable(hFile)) return fail_with(ERROR_INVALID_HANDLE);
  const int fd = fd_of(hFile);
  ssize_t got;
  do {
    got = read(fd, lpBuffer, nNumberOfBytesToRead);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail_with_errno(errno);
  // A Windows anonymous pipe whose writers are all gone fails the read with ERROR_BROKEN_PIPE; end of a
  // regular file is a successful read of 0 bytes.
  if (got == 0 && nNumberOfBytesToRead > 0 && is_pipe(fd)) return fail_with(ERROR_BROKEN_PIPE);
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = static_cast<DWORD>(got);
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
  if (lpOverlapped != nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  if (!is_usable(hFile)) return fail_with(ERROR_INVALID_HANDLE);
  ignore_broken_pipe_signal();
  DWORD count = nNumberOfBytesToWrite;
  if (auto script = winsim::detail::take_write_script(fd_of(hFile))) {
    if (script->error) return fail_with(*script->error);
    count = std::min(count, script->max_bytes.value_or(count));
    if (count == 0) return TRUE;
  }
  ssize_t put;
  do {
    put = write(fd_of(hFile), lpBuffer, count);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return fail_with_errno(errno);
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = static_cast<DWORD>(put);
  return TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
  if (!is_usable(hObject)) return fail_with(ERROR_INVALID_HANDLE);
  const int fd = fd_of(hObject);
  winsim::detail::forget_process(fd);
  // Linux closes the descriptor even when close reports EINTR; retrying could close a reused number.
  if (close(fd) != 0 && errno != EINTR) return fail_with_errno(errno);
  return TRUE;
}
