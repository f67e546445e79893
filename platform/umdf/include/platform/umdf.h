#pragma once

// User-Mode Driver Framework 2, as far as our drivers use it, with the HID minidriver interface. UMDF 2
// shares the WDF API with KMDF, so the object model, queues and requests are those of platform/kmdf.h;
// this adds what only UMDF has (WdfFdoInitSetFilter), the HID minidriver definitions, and the Win32 base
// a user-mode driver includes (OutputDebugStringW, GetLocalTime).
// With the WDK this is windows.h with the NTSTATUS values, wdf.h and hidport.h; elsewhere it declares the
// user-mode stand-in of platform/umdf/sim. The stand-in's Windows side (the HID class driver above a
// minidriver) is steered through platform/sim/umdf_hid_class_driver.h.

#if defined(_WIN32)
#define WIN32_NO_STATUS
#include <windows.h>
#undef WIN32_NO_STATUS
#include <hidport.h>
#include <ntstatus.h>
#include <wdf.h>
#else
#include "platform/kmdf.h"
#include "platform/umdf/hid_minidriver.h"
#include "platform/umdf/wdf_fdo_filter.h"
#include "platform/win32.h"
#endif
