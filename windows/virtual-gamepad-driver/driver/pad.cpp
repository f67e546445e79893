// A pad: the child device the bus creates when Plug and Play sees a new description in its child list,
// with the identity of a wired controller so that the XUSB class driver binds to it.

#include "driver.h"
#include "usb_identity.h"

#include "pad.tmh"

// The class driver only ever sees these strings; they never change per pad except the instance ID.
static NTSTATUS QuorvXusbAssignIds(PWDFDEVICE_INIT ChildInit, ULONG Serial) {
  DECLARE_UNICODE_STRING_SIZE(deviceId, 80);
  NTSTATUS status =
      RtlUnicodeStringPrintf(&deviceId, TEXT("USB\\VID_%04X&PID_%04X"), kPadVendorId, kPadProductId);
  if (!NT_SUCCESS(status)) return status;
  status = WdfPdoInitAssignDeviceID(ChildInit, &deviceId);
  if (!NT_SUCCESS(status)) return status;
  status = WdfPdoInitAddHardwareID(ChildInit, &deviceId);
  if (!NT_SUCCESS(status)) return status;

  static const WCHAR* const compatibleIds[] = {TEXT("USB\\MS_COMP_XUSB10"),
                                               TEXT("USB\\Class_FF&SubClass_5D&Prot_01"),
                                               TEXT("USB\\Class_FF&SubClass_5D"), TEXT("USB\\Class_FF")};
  for (const WCHAR* id : compatibleIds) {
    UNICODE_STRING compatibleId;
    RtlInitUnicodeString(&compatibleId, id);
    status = WdfPdoInitAddCompatibleID(ChildInit, &compatibleId);
    if (!NT_SUCCESS(status)) return status;
  }

  DECLARE_UNICODE_STRING_SIZE(instanceId, 32);
  status = RtlUnicodeStringPrintf(&instanceId, TEXT("QUORV-%08X"), Serial);
  if (!NT_SUCCESS(status)) return status;
  status = WdfPdoInitAssignInstanceID(ChildInit, &instanceId);
  if (!NT_SUCCESS(status)) return status;

  DECLARE_CONST_UNICODE_STRING(description, TEXT("Quorv Virtual Xbox 360 Controller"));
  DECLARE_CONST_UNICODE_STRING(location, TEXT("Quorv Virtual XUSB Bus"));
  status = WdfPdoInitAddDeviceText(ChildInit, &description, &location, 0x409);
  if (!NT_SUCCESS(status)) return status;
  WdfPdoInitSetDefaultLocale(ChildInit, 0x409);
  return STATUS_SUCCESS;
}

static NTSTATUS QuorvXusbCreatePadQueues(WDFDEVICE Pad, QUORV_XUSB_PDO_CONTEXT* Context) {
  WDF_IO_QUEUE_CONFIG manualConfig;
  WDF_IO_QUEUE_CONFIG_INIT(&manualConfig, WdfIoQueueDispatchManual);
  manualConfig.EvtIoCanceledOnQueue = QuorvXusbEvtPadTransferCanceled;
  NTSTATUS status =
      WdfIoQueueCreate(Pad, &manualConfig, WDF_NO_OBJECT_ATTRIBUTES, &Context->InputRequestQueue);
  if (!NT_SUCCESS(status)) return status;
  status = WdfIoQueueCreate(Pad, &manualConfig, WDF_NO_OBJECT_ATTRIBUTES, &Context->ParkingQueue);
  if (!NT_SUCCESS(status)) return status;

  WDF_IO_QUEUE_CONFIG defaultConfig;
  WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&defaultConfig, WdfIoQueueDispatchParallel);
  defaultConfig.EvtIoInternalDeviceControl = QuorvXusbEvtPadInternalDeviceControl;
  return WdfIoQueueCreate(Pad, &defaultConfig, WDF_NO_OBJECT_ATTRIBUTES, WDF_NO_HANDLE);
}

static VOID QuorvXusbSetCapabilities(WDFDEVICE Pad, ULONG Serial) {
  WDF_DEVICE_PNP_CAPABILITIES pnp;
  WDF_DEVICE_PNP_CAPABILITIES_INIT(&pnp);
  pnp.Removable = WdfTrue;
  pnp.UniqueID = WdfTrue;
  pnp.SurpriseRemovalOK = WdfTrue;
  pnp.Address = Serial;
  pnp.UINumber = Serial;
  WdfDeviceSetPnpCapabilities(Pad, &pnp);

  WDF_DEVICE_POWER_CAPABILITIES power;
  WDF_DEVICE_POWER_CAPABILITIES_INIT(&power);
  power.DeviceD1 = WdfTrue;
  power.DeviceD2 = WdfTrue;
  power.DeviceState[PowerSystemWorking] = PowerDeviceD0;
  power.DeviceState[PowerSystemSleeping1] = PowerDeviceD2;
  power.DeviceState[PowerSystemSleeping2] = PowerDeviceD2;
  power.DeviceState[PowerSystemSleeping3] = PowerDeviceD2;
  power.DeviceState[PowerSystemHibernate] = PowerDeviceD2;
  power.DeviceState[PowerSystemShutdown] = PowerDeviceD3;
  power.DeviceState[PowerSystemUnspecified] = PowerDeviceMaximum;
  WdfDeviceSetPowerCapabilities(Pad, &power);
}

NTSTATUS QuorvXusbEvtChildListCreateDevice(
    WDFCHILDLIST ChildList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER IdentificationDescription,
    PWDFDEVICE_INIT ChildInit) {
  UNREFERENCED_PARAMETER(ChildList);
  const ULONG serial =
      CONTAINING_RECORD(IdentificationDescription, QUORV_XUSB_CHILD_DESCRIPTION, Header)->Serial;
  WdfDeviceInitSetDeviceType(ChildInit, FILE_DEVICE_USB);
  NTSTATUS status = QuorvXusbAssignIds(ChildInit, serial);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_PAD, "%s: pad %u identity failed 0x%08X", __func__, serial, status);
    return status;
  }

  WDF_OBJECT_ATTRIBUTES padAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&padAttributes, QUORV_XUSB_PDO_CONTEXT);
  WDFDEVICE pad;
  status = WdfDeviceCreate(&ChildInit, &padAttributes, &pad);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_PAD, "%s: pad %u WdfDeviceCreate failed 0x%08X", __func__, serial,
                status);
    return status;
  }
  QUORV_XUSB_PDO_CONTEXT* context = QuorvXusbGetPdoContext(pad);
  context->Report[0] = 0x00;
  context->Report[1] = 0x14;
  context->LedSlot = -1;

  WDF_OBJECT_ATTRIBUTES lockAttributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&lockAttributes);
  lockAttributes.ParentObject = pad;
  status = WdfSpinLockCreate(&lockAttributes, &context->Lock);
  if (NT_SUCCESS(status)) status = QuorvXusbCreatePadQueues(pad, context);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_PAD, "%s: pad %u set-up failed 0x%08X", __func__, serial, status);
    return status;
  }
  QuorvXusbSetCapabilities(pad, serial);

  status = QuorvXusbPadAddUsbInterface(pad);
  if (NT_SUCCESS(status))
    status = WdfDeviceCreateDeviceInterface(pad, &GUID_DEVINTERFACE_USB_DEVICE, nullptr);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_PAD, "%s: pad %u interfaces failed 0x%08X", __func__, serial,
                status);
  }
  return status;
}
