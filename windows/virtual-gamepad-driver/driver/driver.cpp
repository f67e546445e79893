// Driver entry and the choice of role for each device the framework adds.

// The driver's one translation unit that defines the GUIDs its headers declare: its own interface class,
// the USB device interface class and bus interface, and the USB bus type.
#include <platform/initguid.h>

#include "driver.h"

#include "driver.tmh"

NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
  WPP_INIT_TRACING(DriverObject, RegistryPath);
  WDF_DRIVER_CONFIG config;
  WDF_DRIVER_CONFIG_INIT(&config, QuorvEvtDeviceAdd);
  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
  attributes.EvtCleanupCallback = QuorvEvtDriverContextCleanup;
  const NTSTATUS status = WdfDriverCreate(DriverObject, RegistryPath, &attributes, &config, WDF_NO_HANDLE);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_DRIVER, "%s: WdfDriverCreate failed 0x%08X", __func__, status);
    WPP_CLEANUP(DriverObject);
  }
  return status;
}

VOID QuorvEvtDriverContextCleanup(WDFOBJECT DriverObject) {
  WPP_CLEANUP(WdfDriverWdmGetDriverObject(static_cast<WDFDRIVER>(DriverObject)));
}

// The hardware IDs are a multi-string: the bus role when any of them is the bus's ID.
static BOOLEAN QuorvIsXusbBus(const WCHAR* HardwareIds, ULONG Length) {
  UNICODE_STRING busId;
  RtlInitUnicodeString(&busId, kXusbBusHardwareId);
  const ULONG count = Length / static_cast<ULONG>(sizeof(WCHAR));
  ULONG start = 0;
  while (start < count && HardwareIds[start] != 0) {
    ULONG end = start;
    while (end < count && HardwareIds[end] != 0) ++end;
    UNICODE_STRING id;
    id.Buffer = const_cast<PWCH>(HardwareIds + start);
    id.Length = static_cast<USHORT>((end - start) * sizeof(WCHAR));
    id.MaximumLength = id.Length;
    if (RtlEqualUnicodeString(&id, &busId, TRUE)) return TRUE;
    start = end + 1;
  }
  return FALSE;
}

NTSTATUS QuorvAssignDeviceSecurity(PWDFDEVICE_INIT DeviceInit) {
  DECLARE_CONST_UNICODE_STRING(sddl, QUORV_DEVICE_SDDL);
  const NTSTATUS status = WdfDeviceInitAssignSDDLString(DeviceInit, &sddl);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_DRIVER, "%s: security descriptor failed 0x%08X", __func__, status);
  }
  return status;
}

NTSTATUS QuorvEvtDeviceAdd(WDFDRIVER Driver, PWDFDEVICE_INIT DeviceInit) {
  UNREFERENCED_PARAMETER(Driver);
  WCHAR hardwareIds[256];
  ULONG length = 0;
  const NTSTATUS status = WdfFdoInitQueryProperty(DeviceInit, DevicePropertyHardwareID, sizeof(hardwareIds),
                                                  hardwareIds, &length);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_DRIVER, "%s: hardware ID query failed 0x%08X", __func__, status);
    return status;
  }
  if (length > sizeof(hardwareIds)) length = sizeof(hardwareIds);
  return QuorvIsXusbBus(hardwareIds, length) ? QuorvXusbBusDeviceAdd(DeviceInit)
                                             : QuorvVhidDeviceAdd(DeviceInit);
}
