#pragma once

// Handles of files on devices: what CreateFileW opens in the device namespace
// (platform/sim/device_namespace.h).

#include <string_view>

#include <memory>

#include "handle_table.h"
#include "platform/sim/device_namespace.h"
#include "platform/win32.h"

namespace winsim::detail {

// Whether CreateFileW hands this path to the device namespace instead of the file system.
bool is_device_path(std::u16string_view path);
// Opens the device file and enters a handle for it; INVALID_HANDLE_VALUE with the last error set.
// `overlapped`: the handle was opened with FILE_FLAG_OVERLAPPED.
HANDLE open_device_file(std::u16string_view path, DWORD desired_access, bool inherit, bool overlapped);

// A read, write or I/O control given an OVERLAPPED. On a device handle opened for overlapped I/O it
// returns at once: TRUE when the request already finished successfully, FALSE with ERROR_IO_PENDING
// while it runs, else FALSE with its error; the OVERLAPPED receives the result either way. Any other
// device handle runs it to the end and fills in the OVERLAPPED too. Other kinds of handle refuse it
// (ERROR_INVALID_PARAMETER).
BOOL start_overlapped_io(KernelObject& object, const DeviceIoRequest& request, OVERLAPPED* overlapped,
                         DWORD* transferred);

}  // namespace winsim::detail
