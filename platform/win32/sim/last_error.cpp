// The calling thread's last error, and how POSIX failures underneath read as Win32 codes.

#include "last_error.h"

#include <cerrno>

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

DWORD GetLastError() {
  return winsim::detail::last_error;
}

void SetLastError(DWORD dwErrCode) {
  winsim::detail::last_error = dwErrCode;
}
