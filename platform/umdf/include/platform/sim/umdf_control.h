#pragma once

// What the stand-in's Windows side can tell about a UMDF device. System code never includes this header.
//
// A UMDF driver runs in a user-mode host process, where there is no IRQL: a driver started by
// winsim::umdf::HidClassDriver runs every callback at PASSIVE_LEVEL and its spin locks raise nothing,
// so the stand-in's checks of KMDF's levels (platform/sim/kmdf_control.h) never fire for it.

#include "platform/umdf.h"

namespace winsim::umdf {

// The driver marked the device a filter (WdfFdoInitSetFilter) before creating it.
bool IsFilterDevice(WDFDEVICE device);

}  // namespace winsim::umdf
