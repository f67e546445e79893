#pragma once

// Handles of files on devices: what CreateFileW opens in the device namespace
// (platform/sim/device_namespace.h).

#include <string_view>

#include "platform/win32.h"

namespace winsim::detail {

// Whether CreateFileW hands this path to the device namespace instead of the file system.
bool is_device_path(std::u16string_view path);
// Opens the device file and enters a handle for it; INVALID_HANDLE_VALUE with the last error set.
HANDLE open_device_file(std::u16string_view path, DWORD desired_access, bool inherit);

}  // namespace winsim::detail
