#pragma once

#include "platform/kmdf.h"

namespace winsim::kmdf::detail {

// The Win32 error a user-mode caller sees for a request completed with this status, as the kernel's
// own table translates it.
DWORD win32_error_of(NTSTATUS status);

}  // namespace winsim::kmdf::detail
