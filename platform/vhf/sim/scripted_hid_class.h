#pragma once

#include <memory>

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

}  // namespace winsim::vhf::detail
