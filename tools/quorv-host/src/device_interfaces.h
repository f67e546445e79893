#pragma once

// The device interfaces of a class that are present, as SetupAPI lists them: how the host finds the
// gamepad bus, and whether Windows' HID class started a virtual HID device.

#include <platform/setupapi.h>

#include <expected>
#include <vector>

#include "common/error.h"
#include "common/system_error.h"

namespace quorv::host {

// The paths CreateFileW opens them by, in SetupAPI's order; empty when none is present. Every failure
// names its call.
std::expected<std::vector<WideString>, Error> present_device_interfaces(const GUID& interface_class);

}  // namespace quorv::host
