#pragma once

#include "platform/kmdf.h"

namespace winsim::umdf::detail {

// What Plug and Play's removal does before the device goes: each of its queues, oldest first, stops
// taking requests, cancels the ones waiting in it, and is waited for until no request it presented is
// still with the driver. A request the driver is handling meanwhile finishes against live queues.
void purge_device_queues(WDFDEVICE device);

}  // namespace winsim::umdf::detail
