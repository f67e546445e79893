#pragma once

#include "platform/win32.h"

namespace winsim::detail {

// Whether CreateFileW's path names a pipe ("\\.\pipe\NAME").
bool is_pipe_path(LPCWSTR path);
// Opens a pipe's client end as CreateFileW does, or INVALID_HANDLE_VALUE with the last error set:
// ERROR_FILE_NOT_FOUND when no instance of the name exists, ERROR_PIPE_BUSY when none listens,
// ERROR_ACCESS_DENIED when `access` asks for a direction the pipe does not have. The handle is never
// inherited.
HANDLE open_pipe_client(LPCWSTR path, DWORD access);

}  // namespace winsim::detail
