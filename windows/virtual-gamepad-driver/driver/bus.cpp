// The bus role: the root-enumerated device whose children are the pads, and the handles that own them.

#include "driver.h"

#include "bus.tmh"

NTSTATUS QuorvXusbBusDeviceAdd(PWDFDEVICE_INIT DeviceInit) {
  WdfDeviceInitSetDeviceType(DeviceInit, FILE_DEVICE_BUS_EXTENDER);
  WdfDeviceInitSetExclusive(DeviceInit, FALSE);
  NTSTATUS status = QuorvAssignDeviceSecurity(DeviceInit);
  if (!NT_SUCCESS(status)) return status;

  WDF_CHILD_LIST_CONFIG childListConfig;
  WDF_CHILD_LIST_CONFIG_INIT(&childListConfig, sizeof(QUORV_XUSB_CHILD_DESCRIPTION),
                             QuorvXusbEvtChildListCreateDevice);
  childListConfig.EvtChildListIdentificationDescriptionCompare = QuorvXusbEvtChildListCompare;
  WdfFdoInitSetDefaultChildListConfig(DeviceInit, &childListConfig, WDF_NO_OBJECT_ATTRIBUTES);

  WDF_FILEOBJECT_CONFIG fileConfig;
  WDF_FILEOBJECT_CONFIG_INIT(&fileConfig, QuorvXusbEvtDeviceFileCreate, WDF_NO_EVENT_CALLBACK,
                             QuorvXusbEvtFileCleanup);
  WDF_OBJECT_ATTRIBUTES fileAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&fileAttributes, QUORV_XUSB_FILE_CONTEXT);
  WdfDeviceInitSetFileObjectConfig(DeviceInit, &fileConfig, &fileAttributes);

  WDF_OBJECT_ATTRIBUTES deviceAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&deviceAttributes, QUORV_XUSB_BUS_CONTEXT);
  WDFDEVICE device;
  status = WdfDeviceCreate(&DeviceInit, &deviceAttributes, &device);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_BUS, "%s: WdfDeviceCreate failed 0x%08X", __func__, status);
    return status;
  }
  QUORV_XUSB_BUS_CONTEXT* bus = QuorvXusbGetBusContext(device);
  bus->SerialCounter = 0;
  bus->PadCount = 0;

  status = WdfDeviceCreateDeviceInterface(device, &GUID_DEVINTERFACE_QUORV_XUSB_BUS, nullptr);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_BUS, "%s: interface registration failed 0x%08X", __func__, status);
    return status;
  }

  PNP_BUS_INFORMATION busInformation;
  busInformation.BusTypeGuid = GUID_BUS_TYPE_USB;
  busInformation.LegacyBusType = PNPBus;
  busInformation.BusNumber = 0;
  WdfDeviceSetBusInformationForChildren(device, &busInformation);

  WDF_IO_QUEUE_CONFIG queueConfig;
  WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&queueConfig, WdfIoQueueDispatchSequential);
  queueConfig.EvtIoDeviceControl = QuorvXusbEvtBusDeviceControl;
  status = WdfIoQueueCreate(device, &queueConfig, WDF_NO_OBJECT_ATTRIBUTES, WDF_NO_HANDLE);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_BUS, "%s: WdfIoQueueCreate failed 0x%08X", __func__, status);
  }
  return status;
}

VOID QuorvXusbEvtDeviceFileCreate(WDFDEVICE Device, WDFREQUEST Request, WDFFILEOBJECT FileObject) {
  UNREFERENCED_PARAMETER(Device);
  QUORV_XUSB_FILE_CONTEXT* file = QuorvXusbGetFileContext(FileObject);
  file->Serial = 0;
  file->CleanedUp = 0;
  WdfRequestComplete(Request, STATUS_SUCCESS);
}

BOOLEAN QuorvXusbUnplugHandlePad(WDFDEVICE Bus, QUORV_XUSB_FILE_CONTEXT* File) {
  const ULONG serial = static_cast<ULONG>(InterlockedExchange(&File->Serial, 0));
  if (serial == 0) return FALSE;
  QUORV_XUSB_CHILD_DESCRIPTION description;
  WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER_INIT(&description.Header, sizeof(description));
  description.Serial = serial;
  const NTSTATUS status =
      WdfChildListUpdateChildDescriptionAsMissing(WdfFdoGetDefaultChildList(Bus), &description.Header);
  if (NT_SUCCESS(status)) {
    InterlockedDecrement(&QuorvXusbGetBusContext(Bus)->PadCount);
  } else {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_BUS, "%s: unplugging pad %u failed 0x%08X", __func__, serial,
                status);
  }
  return TRUE;
}

// Closing the handle unplugs its pad: the child list reports it gone and Plug and Play removes it. A
// plug-in of this handle still being dispatched sees the flag and unplugs the pad it adds itself.
VOID QuorvXusbEvtFileCleanup(WDFFILEOBJECT FileObject) {
  QUORV_XUSB_FILE_CONTEXT* file = QuorvXusbGetFileContext(FileObject);
  InterlockedExchange(&file->CleanedUp, 1);
  QuorvXusbUnplugHandlePad(WdfFileObjectGetDevice(FileObject), file);
}

BOOLEAN QuorvXusbEvtChildListCompare(
    WDFCHILDLIST DeviceList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER FirstIdentificationDescription,
    PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER SecondIdentificationDescription) {
  UNREFERENCED_PARAMETER(DeviceList);
  const auto* first = CONTAINING_RECORD(FirstIdentificationDescription, QUORV_XUSB_CHILD_DESCRIPTION, Header);
  const auto* second =
      CONTAINING_RECORD(SecondIdentificationDescription, QUORV_XUSB_CHILD_DESCRIPTION, Header);
  return first->Serial == second->Serial;
}
