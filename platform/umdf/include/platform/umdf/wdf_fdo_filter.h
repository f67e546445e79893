#pragma once

// What UMDF adds to device initialisation. Included through platform/umdf.h only.

#include "platform/kmdf.h"

// The driver is a filter in its stack: requests of a type it has no queue for go on to the driver below
// instead of failing. A UMDF HID minidriver sits above the kernel's pass-through driver this way.
VOID WdfFdoInitSetFilter(PWDFDEVICE_INIT DeviceInit);
