#pragma once

// The direct-call interface a USB bus offers the client drivers of its devices through
// IRP_MN_QUERY_INTERFACE, version 1. Included through platform/usb.h only.

#include "platform/kmdf/usb_urb.h"
#include "platform/ntddk.h"

// {B1A96A13-3DE0-4574-9B01-C08FEAB318D6}
DEFINE_GUID(USB_BUS_INTERFACE_USBDI_GUID, 0xB1A96A13, 0x3DE0, 0x4574, 0x9B, 0x01, 0xC0, 0x8F, 0xEA, 0xB3,
            0x18, 0xD6);

inline constexpr USHORT USB_BUSIF_USBDI_VERSION_0 = 0x0000;
inline constexpr USHORT USB_BUSIF_USBDI_VERSION_1 = 0x0001;

// The reference and dereference members every queried interface starts with. The same aliases may come
// with the Plug and Play declarations; redeclaring an alias to the same type is allowed.
using PINTERFACE_REFERENCE = VOID (*)(PVOID Context);
using PINTERFACE_DEREFERENCE = VOID (*)(PVOID Context);

struct USBD_VERSION_INFORMATION {
  ULONG USBDI_Version;
  ULONG Supported_USB_Version;
};
using PUSBD_VERSION_INFORMATION = USBD_VERSION_INFORMATION*;

using USB_BUSIFFN_GETUSBDI_VERSION = VOID(PVOID BusContext, PUSBD_VERSION_INFORMATION VersionInformation,
                                          PULONG HcdCapabilities);
using PUSB_BUSIFFN_GETUSBDI_VERSION = USB_BUSIFFN_GETUSBDI_VERSION*;
using USB_BUSIFFN_QUERY_BUS_TIME = NTSTATUS(PVOID BusContext, PULONG CurrentUsbFrame);
using PUSB_BUSIFFN_QUERY_BUS_TIME = USB_BUSIFFN_QUERY_BUS_TIME*;
using USB_BUSIFFN_SUBMIT_ISO_OUT_URB = NTSTATUS(PVOID BusContext, PURB Urb);
using PUSB_BUSIFFN_SUBMIT_ISO_OUT_URB = USB_BUSIFFN_SUBMIT_ISO_OUT_URB*;
using USB_BUSIFFN_QUERY_BUS_INFORMATION = NTSTATUS(PVOID BusContext, ULONG Level, PVOID BusInformationBuffer,
                                                   PULONG BusInformationBufferLength,
                                                   PULONG BusInformationActualLength);
using PUSB_BUSIFFN_QUERY_BUS_INFORMATION = USB_BUSIFFN_QUERY_BUS_INFORMATION*;
using USB_BUSIFFN_IS_DEVICE_HIGH_SPEED = BOOLEAN(PVOID BusContext);
using PUSB_BUSIFFN_IS_DEVICE_HIGH_SPEED = USB_BUSIFFN_IS_DEVICE_HIGH_SPEED*;

struct USB_BUS_INTERFACE_USBDI_V1 {
  USHORT Size;
  USHORT Version;
  PVOID BusContext;
  PINTERFACE_REFERENCE InterfaceReference;
  PINTERFACE_DEREFERENCE InterfaceDereference;
  PUSB_BUSIFFN_GETUSBDI_VERSION GetUSBDIVersion;
  PUSB_BUSIFFN_QUERY_BUS_TIME QueryBusTime;
  PUSB_BUSIFFN_SUBMIT_ISO_OUT_URB SubmitIsoOutUrb;
  PUSB_BUSIFFN_QUERY_BUS_INFORMATION QueryBusInformation;
  PUSB_BUSIFFN_IS_DEVICE_HIGH_SPEED IsDeviceHighSpeed;
};
using PUSB_BUS_INTERFACE_USBDI_V1 = USB_BUS_INTERFACE_USBDI_V1*;
static_assert(sizeof(USB_BUS_INTERFACE_USBDI_V1) == 72 &&
              offsetof(USB_BUS_INTERFACE_USBDI_V1, BusContext) == 8 &&
              offsetof(USB_BUS_INTERFACE_USBDI_V1, GetUSBDIVersion) == 32 &&
              offsetof(USB_BUS_INTERFACE_USBDI_V1, IsDeviceHighSpeed) == 64);
