#pragma once

// The I/O manager's side of one open file on a device: turns user-mode reads, writes and I/O controls
// into framework requests, with the buffers their transfer method calls for.

#include <memory>
#include <string_view>

#include "platform/sim/device_namespace.h"

namespace winsim::kmdf::detail {

// Opens a file on the device at `path`, running the driver's EvtDeviceFileCreate; null with the Win32
// error otherwise.
std::shared_ptr<winsim::DeviceFile> open_device_file(std::u16string_view path, DWORD& error);

}  // namespace winsim::kmdf::detail
