#pragma once

#include "platform/win32.h"

namespace winsim::detail {

// The Win32 error a Windows call would report for the POSIX failure underneath it.
DWORD win32_error_from_errno(int error);

// Records the failure as the calling thread's last error and returns FALSE, the usual Win32 failure form.
BOOL fail_with(DWORD error);
BOOL fail_with_errno(int error);

}  // namespace winsim::detail
