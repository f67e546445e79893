#pragma once

// Device initialisation, the device object, its interfaces and names, and file objects. Included
// through platform/kmdf.h only.

#include "platform/kmdf/wdf_driver.h"

enum WDF_DEVICE_IO_TYPE {
  WdfDeviceIoUndefined = 0,
  WdfDeviceIoNeither,
  WdfDeviceIoBuffered,
  WdfDeviceIoDirect,
  WdfDeviceIoBufferedOrDirect = 4,
};

enum WDF_FILEOBJECT_CLASS {
  WdfFileObjectInvalid = 0,
  WdfFileObjectNotRequired = 1,
  WdfFileObjectWdfCanUseFsContext = 2,
  WdfFileObjectWdfCanUseFsContext2 = 3,
  WdfFileObjectWdfCannotUseFsContexts = 4,
  WdfFileObjectCanBeOptional = static_cast<int>(0x80000000),
};

using EVT_WDF_DEVICE_FILE_CREATE = VOID(WDFDEVICE Device, WDFREQUEST Request, WDFFILEOBJECT FileObject);
using PFN_WDF_DEVICE_FILE_CREATE = EVT_WDF_DEVICE_FILE_CREATE*;
using EVT_WDF_FILE_CLOSE = VOID(WDFFILEOBJECT FileObject);
using PFN_WDF_FILE_CLOSE = EVT_WDF_FILE_CLOSE*;
using EVT_WDF_FILE_CLEANUP = VOID(WDFFILEOBJECT FileObject);
using PFN_WDF_FILE_CLEANUP = EVT_WDF_FILE_CLEANUP*;

struct WDF_FILEOBJECT_CONFIG {
  ULONG Size;
  PFN_WDF_DEVICE_FILE_CREATE EvtDeviceFileCreate;
  PFN_WDF_FILE_CLOSE EvtFileClose;
  PFN_WDF_FILE_CLEANUP EvtFileCleanup;
  WDF_TRI_STATE AutoForwardCleanupClose;
  WDF_FILEOBJECT_CLASS FileObjectClass;
};
using PWDF_FILEOBJECT_CONFIG = WDF_FILEOBJECT_CONFIG*;
static_assert(sizeof(WDF_FILEOBJECT_CONFIG) == 40);

inline VOID WDF_FILEOBJECT_CONFIG_INIT(PWDF_FILEOBJECT_CONFIG FileEventCallbacks,
                                       PFN_WDF_DEVICE_FILE_CREATE EvtDeviceFileCreate,
                                       PFN_WDF_FILE_CLOSE EvtFileClose, PFN_WDF_FILE_CLEANUP EvtFileCleanup) {
  FileEventCallbacks->Size = sizeof(WDF_FILEOBJECT_CONFIG);
  FileEventCallbacks->EvtDeviceFileCreate = EvtDeviceFileCreate;
  FileEventCallbacks->EvtFileClose = EvtFileClose;
  FileEventCallbacks->EvtFileCleanup = EvtFileCleanup;
  FileEventCallbacks->FileObjectClass = WdfFileObjectWdfCannotUseFsContexts;
  FileEventCallbacks->AutoForwardCleanupClose = WdfUseDefault;
}

VOID WdfDeviceInitSetDeviceType(PWDFDEVICE_INIT DeviceInit, DEVICE_TYPE DeviceType);
VOID WdfDeviceInitSetIoType(PWDFDEVICE_INIT DeviceInit, WDF_DEVICE_IO_TYPE IoType);
VOID WdfDeviceInitSetExclusive(PWDFDEVICE_INIT DeviceInit, BOOLEAN IsExclusive);
VOID WdfDeviceInitSetFileObjectConfig(PWDFDEVICE_INIT DeviceInit, PWDF_FILEOBJECT_CONFIG FileObjectConfig,
                                      PWDF_OBJECT_ATTRIBUTES FileObjectAttributes);
// The device's security descriptor in SDDL ("D:P(A;;GA;;;SY)(A;;GA;;;BA)"): the I/O manager then opens
// it only for a caller its DACL admits (ERROR_ACCESS_DENIED otherwise). Without one any caller may open
// it. STATUS_INVALID_PARAMETER for a string the stand-in cannot read (platform/sim/kmdf_control.h).
NTSTATUS WdfDeviceInitAssignSDDLString(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING SDDLString);
// A kernel object name such as "\Device\Name"; STATUS_OBJECT_NAME_COLLISION when another device has it.
NTSTATUS WdfDeviceInitAssignName(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING DeviceName);
// A property of the device being added, before the device object exists. Too small a buffer gives
// STATUS_BUFFER_TOO_SMALL with the size needed in ResultLength.
NTSTATUS WdfFdoInitQueryProperty(PWDFDEVICE_INIT DeviceInit, DEVICE_REGISTRY_PROPERTY DeviceProperty,
                                 ULONG BufferLength, PVOID PropertyBuffer, PULONG ResultLength);

// Takes over the initialisation structure: on success *DeviceInit becomes null.
NTSTATUS WdfDeviceCreate(PWDFDEVICE_INIT* DeviceInit, PWDF_OBJECT_ATTRIBUTES DeviceAttributes,
                         WDFDEVICE* Device);
NTSTATUS WdfDeviceCreateDeviceInterface(WDFDEVICE Device, const GUID* InterfaceClassGUID,
                                        PCUNICODE_STRING ReferenceString);
// "\DosDevices\Name" (or "\??\Name"), which user mode opens as "\\.\Name".
NTSTATUS WdfDeviceCreateSymbolicLink(WDFDEVICE Device, PCUNICODE_STRING SymbolicLinkName);
WDFDRIVER WdfDeviceGetDriver(WDFDEVICE Device);
// The I/O manager's device object under the framework device, for interfaces outside the framework
// (VHF_CONFIG). The same pointer for the device's whole life.
PDEVICE_OBJECT WdfDeviceWdmGetDeviceObject(WDFDEVICE Device);

WDFDEVICE WdfFileObjectGetDevice(WDFFILEOBJECT FileObject);
