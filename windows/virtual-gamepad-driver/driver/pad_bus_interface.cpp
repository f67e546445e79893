// The USB bus interface a pad offers to the driver above it: what a root hub port reports of itself.

#include "driver.h"

static VOID QuorvXusbInterfaceReference(PVOID Context) {
  UNREFERENCED_PARAMETER(Context);
}

static VOID QuorvXusbInterfaceDereference(PVOID Context) {
  UNREFERENCED_PARAMETER(Context);
}

static VOID QuorvXusbGetUsbdiVersion(PVOID BusContext, PUSBD_VERSION_INFORMATION VersionInformation,
                                     PULONG HcdCapabilities) {
  UNREFERENCED_PARAMETER(BusContext);
  if (VersionInformation != nullptr) {
    VersionInformation->USBDI_Version = 0x500;
    VersionInformation->Supported_USB_Version = 0x200;
  }
  if (HcdCapabilities != nullptr) *HcdCapabilities = 0;
}

static NTSTATUS QuorvXusbQueryBusTime(PVOID BusContext, PULONG CurrentUsbFrame) {
  UNREFERENCED_PARAMETER(BusContext);
  UNREFERENCED_PARAMETER(CurrentUsbFrame);
  return STATUS_NOT_SUPPORTED;
}

static NTSTATUS QuorvXusbSubmitIsoOutUrb(PVOID BusContext, PURB Urb) {
  UNREFERENCED_PARAMETER(BusContext);
  UNREFERENCED_PARAMETER(Urb);
  return STATUS_NOT_SUPPORTED;
}

static NTSTATUS QuorvXusbQueryBusInformation(PVOID BusContext, ULONG Level, PVOID BusInformationBuffer,
                                             PULONG BusInformationBufferLength,
                                             PULONG BusInformationActualLength) {
  UNREFERENCED_PARAMETER(BusContext);
  UNREFERENCED_PARAMETER(Level);
  UNREFERENCED_PARAMETER(BusInformationBuffer);
  UNREFERENCED_PARAMETER(BusInformationBufferLength);
  UNREFERENCED_PARAMETER(BusInformationActualLength);
  return STATUS_NOT_SUPPORTED;
}

static BOOLEAN QuorvXusbIsDeviceHighSpeed(PVOID BusContext) {
  UNREFERENCED_PARAMETER(BusContext);
  return TRUE;
}

NTSTATUS QuorvXusbPadAddUsbInterface(WDFDEVICE Pad) {
  USB_BUS_INTERFACE_USBDI_V1 usbInterface;
  RtlZeroMemory(&usbInterface, sizeof(usbInterface));
  usbInterface.Size = sizeof(USB_BUS_INTERFACE_USBDI_V1);
  usbInterface.Version = USB_BUSIF_USBDI_VERSION_1;
  usbInterface.BusContext = Pad;
  usbInterface.InterfaceReference = QuorvXusbInterfaceReference;
  usbInterface.InterfaceDereference = QuorvXusbInterfaceDereference;
  usbInterface.GetUSBDIVersion = QuorvXusbGetUsbdiVersion;
  usbInterface.QueryBusTime = QuorvXusbQueryBusTime;
  usbInterface.SubmitIsoOutUrb = QuorvXusbSubmitIsoOutUrb;
  usbInterface.QueryBusInformation = QuorvXusbQueryBusInformation;
  usbInterface.IsDeviceHighSpeed = QuorvXusbIsDeviceHighSpeed;

  WDF_QUERY_INTERFACE_CONFIG config;
  WDF_QUERY_INTERFACE_CONFIG_INIT(&config, reinterpret_cast<PINTERFACE>(&usbInterface),
                                  &USB_BUS_INTERFACE_USBDI_GUID, WDF_NO_EVENT_CALLBACK);
  return WdfDeviceAddQueryInterface(Pad, &config);
}
