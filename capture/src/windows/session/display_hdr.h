#pragma once

// Brings a monitor's advanced colour (HDR) state in line with what a capture session asks for. The
// monitor is named by its GDI device name (an output's DeviceName, such as \\.\DISPLAY1) and must be part
// of the active display topology. The change is the machine's: it outlives the session and the process.

#include <expected>
#include <string_view>

#include "common/error.h"

namespace quorv::capture {

// Switches HDR on when `hdr` is set and off otherwise; a monitor already in that state is left alone.
std::expected<void, Error> set_display_hdr(std::string_view gdi_device_name, bool hdr);

}  // namespace quorv::capture
