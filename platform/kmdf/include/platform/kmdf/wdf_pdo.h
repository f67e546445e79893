#pragma once

// What a bus driver sets on the initialisation structure of a child device (a physical device object)
// in its EvtChildListCreateDevice, before WdfDeviceCreate: the IDs Plug and Play matches drivers by, and
// the texts Device Manager shows. Calling these on a function driver's structure is a framework
// violation. Included through platform/kmdf.h only.

#include "platform/kmdf/wdf_device.h"

using LCID = ULONG;

NTSTATUS WdfPdoInitAssignDeviceID(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING DeviceID);
NTSTATUS WdfPdoInitAssignInstanceID(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING InstanceID);
// Each call adds one ID after the ones added before, most specific first.
NTSTATUS WdfPdoInitAddHardwareID(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING HardwareID);
NTSTATUS WdfPdoInitAddCompatibleID(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING CompatibleID);
// One description and location per locale; a second call for the same locale replaces the first.
NTSTATUS WdfPdoInitAddDeviceText(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING DeviceDescription,
                                 PCUNICODE_STRING DeviceLocation, LCID LocaleId);
VOID WdfPdoInitSetDefaultLocale(PWDFDEVICE_INIT DeviceInit, LCID LocaleId);
// Lets the child forward requests to its parent's queues. The stand-in records it; it has no forwarding
// call to the parent yet.
VOID WdfPdoInitAllowForwardingRequestToParent(PWDFDEVICE_INIT DeviceInit);
