#pragma once

// What the stand-in's Windows side can tell about a UMDF device. System code never includes this header.

#include "platform/umdf.h"

namespace winsim::umdf {

// The driver marked the device a filter (WdfFdoInitSetFilter) before creating it.
bool IsFilterDevice(WDFDEVICE device);

}  // namespace winsim::umdf
