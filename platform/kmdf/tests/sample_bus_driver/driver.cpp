// Driver entry and the bus device.

// The driver's one translation unit that defines the GUIDs of the headers it uses (the USB bus type).
#include <platform/initguid.h>

#include "bus_driver.h"

#include <platform/wdmguid.h>

#include "bus_public.h"
#include "driver.tmh"

// Registers SampleBusEvtDeviceAdd as the add-device callback, with no driver attributes and no
// handle kept.
NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
  WDF_DRIVER_CONFIG config;
  WDF_DRIVER_CONFIG_INIT(&config, SampleBusEvtDeviceAdd);
  return WdfDriverCreate(DriverObject, RegistryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
}

// Whether Plug and Play found the device under the bus's hardware ID.
static NTSTATUS SampleBusIsBus(PWDFDEVICE_INIT DeviceInit, BOOLEAN* IsBus) {
  // Holds 256 WCHARs. sizeof passes the size in bytes, and a hardware ID list longer than that
  // fails the query, whose status is returned.
  WCHAR ids[256];
  ULONG length = 0;
  *IsBus = FALSE;
  const NTSTATUS status =
      WdfFdoInitQueryProperty(DeviceInit, DevicePropertyHardwareID, sizeof(ids), ids, &length);
  if (!NT_SUCCESS(status)) return status;
  UNICODE_STRING bus;
  RtlInitUnicodeString(&bus, sample_bus_probe::kBusHardwareId);
  // The property is a multi-string, a run of null-terminated IDs ended by an empty one. Each step
  // skips an ID and its terminator. The comparison ignores case, and any one match sets IsBus.
  for (PCWSTR id = ids; *id != 0; id += std::char_traits<WCHAR>::length(id) + 1) {
    UNICODE_STRING found;
    RtlInitUnicodeString(&found, id);
    if (RtlEqualUnicodeString(&found, &bus, TRUE)) *IsBus = TRUE;
  }
  return STATUS_SUCCESS;
}

NTSTATUS SampleBusEvtDeviceAdd(WDFDRIVER Driver, PWDFDEVICE_INIT DeviceInit) {
  UNREFERENCED_PARAMETER(Driver);
  BOOLEAN isBus = FALSE;
  NTSTATUS status = SampleBusIsBus(DeviceInit, &isBus);
  if (!NT_SUCCESS(status)) return status;
  // A device without the bus hardware ID is refused, so this driver attaches only to the bus
  // device.
  if (!isBus) return STATUS_NOT_SUPPORTED;

  WdfDeviceInitSetDeviceType(DeviceInit, FILE_DEVICE_BUS_EXTENDER);
  // Marks the device as not exclusive, so more than one handle can be open on it.
  WdfDeviceInitSetExclusive(DeviceInit, FALSE);
  WDF_CHILD_LIST_CONFIG listConfig;
  // The child list configuration goes on DeviceInit, so it must be set before WdfDeviceCreate.
  // Each description is sizeof(SAMPLE_BUS_CHILD_DESCRIPTION) bytes, and the serial comparison is
  // applied to it.
  WDF_CHILD_LIST_CONFIG_INIT(&listConfig, sizeof(SAMPLE_BUS_CHILD_DESCRIPTION),
                             SampleBusEvtChildListCreateDevice);
  listConfig.EvtChildListIdentificationDescriptionCompare =
      SampleBusEvtChildListIdentificationDescriptionCompare;
  WdfFdoInitSetDefaultChildListConfig(DeviceInit, &listConfig, WDF_NO_OBJECT_ATTRIBUTES);

  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
  attributes.EvtCleanupCallback = SampleBusEvtDeviceContextCleanup;
  WDFDEVICE device;
  status = WdfDeviceCreate(&DeviceInit, &attributes, &device);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_DRIVER, "%s: WdfDeviceCreate failed 0x%08X", __func__, status);
    return status;
  }
  status = WdfDeviceCreateDeviceInterface(device, &GUID_DEVINTERFACE_SAMPLE_BUS, nullptr);
  if (!NT_SUCCESS(status)) return status;
  PNP_BUS_INFORMATION busInformation;
  busInformation.BusTypeGuid = GUID_BUS_TYPE_USB;
  busInformation.LegacyBusType = PNPBus;
  busInformation.BusNumber = 0;
  // Reports the children as sitting on bus 0 of a USB-type bus.
  WdfDeviceSetBusInformationForChildren(device, &busInformation);
  return STATUS_SUCCESS;
}

VOID SampleBusEvtDeviceContextCleanup(WDFOBJECT Device) {
  UNREFERENCED_PARAMETER(Device);
  sample_bus_probe::Record("bus cleanup");
}
