#pragma once

#include <memory>
#include <string>

#include "platform/sim/world.h"
#include "platform/vhf.h"

namespace winsim::vhf {
class HidDevice;
}

namespace winsim::vhf::detail {

// The world's HID class acting on one started device: sends each operation in turn, waiting for the source
// to complete it, and logs every outcome on stderr. Runs on the caller's thread until the last operation
// is done or the device is deleted.
void RunScriptedHidClass(HidDevice& device, const WorldVhfHidClass& script);

// Logs an input report the HID class read, as the scripted HID class shows it.
void LogInputReport(UCHAR report_id, const UCHAR* bytes, ULONG length);
// Logs an input report the HID class dropped, and why. Whatever the world, as Windows' own logs do.
void LogDroppedInputReport(UCHAR report_id, const UCHAR* bytes, ULONG length, const std::string& why);
// Logs a device whose start the HID class failed because its parser refused the report descriptor.
void LogRefusedDevice(USHORT vendor_id, USHORT product_id, NTSTATUS status, const std::string& why);

}  // namespace winsim::vhf::detail
