#pragma once

// The kernel's base for drivers: NTSTATUS values, kernel types and source annotations, counted strings,
// GUIDs, the run-time library's memory, string and interlocked helpers, I/O control codes, and the
// driver and device objects a framework driver sees only as pointers.
// With the WDK this is its own header; elsewhere it declares the user-mode stand-in of platform/kmdf,
// which keeps Windows' type sizes (LLP64) and status values.

#if defined(_WIN32)
#include <ntddk.h>
#else
#include "platform/kmdf/irql.h"
#include "platform/kmdf/mdl.h"
#include "platform/kmdf/nt_status.h"
#include "platform/kmdf/nt_types.h"
#include "platform/kmdf/rundown.h"

// Objects of the I/O manager; framework drivers only pass them on.
struct _DRIVER_OBJECT;
using DRIVER_OBJECT = _DRIVER_OBJECT;
using PDRIVER_OBJECT = _DRIVER_OBJECT*;
struct _DEVICE_OBJECT;
using DEVICE_OBJECT = _DEVICE_OBJECT;
using PDEVICE_OBJECT = _DEVICE_OBJECT*;

using DRIVER_INITIALIZE = NTSTATUS(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);
using PDRIVER_INITIALIZE = DRIVER_INITIALIZE*;

// The one export of a driver's library, whatever visibility the rest of it is built with.
extern "C" [[gnu::visibility("default")]] DRIVER_INITIALIZE DriverEntry;

// Plug and Play properties of a device, as the bus that found it reports them.
enum DEVICE_REGISTRY_PROPERTY {
  DevicePropertyDeviceDescription = 0,
  DevicePropertyHardwareID = 1,
  DevicePropertyCompatibleIDs = 2,
};

#endif
