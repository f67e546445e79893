#pragma once

// The names under which user mode finds devices: symbolic links ("\\.\Name") and device interfaces
// ("\\?\..." paths listed by interface class). Paths compare without regard to case, as on Windows.

#include <string>
#include <vector>

#include "platform/kmdf.h"

namespace winsim::kmdf::detail {

class Device;

// STATUS_OBJECT_NAME_COLLISION when the path is taken.
NTSTATUS add_device_path(const std::u16string& path, Device* device);
NTSTATUS add_device_interface(const GUID& interface_class, const std::u16string& path, Device* device);
// An interface of a device that the stand-in's Windows side presents itself (the HID class's collections
// above a virtual HID device): listed by its class like any other, but no stand-in driver opens it, so
// CreateFileW does not find it.
void add_system_interface(const GUID& interface_class, const std::u16string& path);
void remove_system_interface(const std::u16string& path);
void remove_device_names(const Device* device);
// The device, referenced, or null.
Device* find_device(std::u16string_view path);
std::vector<std::u16string> interface_paths(const GUID& interface_class);

}  // namespace winsim::kmdf::detail
