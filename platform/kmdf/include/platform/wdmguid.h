#pragma once

// The GUIDs of Plug and Play's bus types, which a bus driver reports in PNP_BUS_INFORMATION, declared
// with DEFINE_GUID: one translation unit of the driver includes <platform/initguid.h> before this header
// to define them. With the WDK this is wdmguid.h; elsewhere the stand-in's, as far as our drivers use it.

#if defined(_WIN32)
#include <wdmguid.h>
#else
#include "platform/ntddk.h"

// {9D7DEBBC-C85D-11D1-9EB4-006008C3A19A}
DEFINE_GUID(GUID_BUS_TYPE_USB, 0x9D7DEBBC, 0xC85D, 0x11D1, 0x9E, 0xB4, 0x00, 0x60, 0x08, 0xC3, 0xA1, 0x9A);
#endif
