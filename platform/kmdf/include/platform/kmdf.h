#pragma once

// Kernel-Mode Driver Framework 1.15, as far as our drivers use it: the driver and device objects, file
// objects, I/O queues and requests, memory objects, locks and collections, child lists and the devices
// of a bus's children, capabilities and driver-defined interfaces.
// With the WDK this is wdf.h; elsewhere it declares the user-mode stand-in of platform/kmdf/sim, which
// runs a driver's callbacks on ordinary threads of the process that opened the device. The stand-in's
// "Windows side" (loading drivers, adding devices, the I/O manager) is steered through
// platform/sim/kmdf_control.h.

#if defined(_WIN32)
#include <ntddk.h>
#include <wdf.h>
#else
#include "platform/kmdf/wdf_child_list.h"
#include "platform/kmdf/wdf_collection.h"
#include "platform/kmdf/wdf_device.h"
#include "platform/kmdf/wdf_device_capabilities.h"
#include "platform/kmdf/wdf_driver.h"
#include "platform/kmdf/wdf_memory.h"
#include "platform/kmdf/wdf_object.h"
#include "platform/kmdf/wdf_pdo.h"
#include "platform/kmdf/wdf_query_interface.h"
#include "platform/kmdf/wdf_queue.h"
#include "platform/kmdf/wdf_queue_purge.h"
#include "platform/kmdf/wdf_request.h"
#include "platform/kmdf/wdf_sync.h"
#include "platform/ntddk.h"
#endif
