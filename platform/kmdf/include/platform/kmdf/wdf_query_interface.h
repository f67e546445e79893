#pragma once

// Driver-defined interfaces: a table of functions one driver hands to another through Plug and Play's
// query-interface request. Included through platform/kmdf.h only.

#include "platform/kmdf/wdf_device.h"

using PINTERFACE_REFERENCE = VOID (*)(PVOID Context);
using PINTERFACE_DEREFERENCE = VOID (*)(PVOID Context);

// The common start of every such table; the provider's functions follow it.
struct INTERFACE {
  USHORT Size;
  USHORT Version;
  PVOID Context;
  PINTERFACE_REFERENCE InterfaceReference;
  PINTERFACE_DEREFERENCE InterfaceDereference;
};
using PINTERFACE = INTERFACE*;
static_assert(sizeof(INTERFACE) == 32 && offsetof(INTERFACE, InterfaceReference) == 16);

using EVT_WDF_DEVICE_PROCESS_QUERY_INTERFACE_REQUEST = NTSTATUS(WDFDEVICE Device, LPGUID InterfaceType,
                                                                PINTERFACE ExposedInterface,
                                                                PVOID ExposedInterfaceSpecificData);
using PFN_WDF_DEVICE_PROCESS_QUERY_INTERFACE_REQUEST = EVT_WDF_DEVICE_PROCESS_QUERY_INTERFACE_REQUEST*;

struct WDF_QUERY_INTERFACE_CONFIG {
  ULONG Size;
  PINTERFACE Interface;
  const GUID* InterfaceType;
  BOOLEAN SendQueryToParentStack;
  PFN_WDF_DEVICE_PROCESS_QUERY_INTERFACE_REQUEST EvtDeviceProcessQueryInterfaceRequest;
  BOOLEAN ImportInterface;
};
using PWDF_QUERY_INTERFACE_CONFIG = WDF_QUERY_INTERFACE_CONFIG*;
static_assert(sizeof(WDF_QUERY_INTERFACE_CONFIG) == 48 &&
              offsetof(WDF_QUERY_INTERFACE_CONFIG, EvtDeviceProcessQueryInterfaceRequest) == 32);

inline VOID WDF_QUERY_INTERFACE_CONFIG_INIT(
    PWDF_QUERY_INTERFACE_CONFIG InterfaceConfig, PINTERFACE Interface, const GUID* InterfaceType,
    PFN_WDF_DEVICE_PROCESS_QUERY_INTERFACE_REQUEST EvtDeviceProcessQueryInterfaceRequest) {
  RtlZeroMemory(InterfaceConfig, sizeof(WDF_QUERY_INTERFACE_CONFIG));
  InterfaceConfig->Size = sizeof(WDF_QUERY_INTERFACE_CONFIG);
  InterfaceConfig->Interface = Interface;
  InterfaceConfig->InterfaceType = InterfaceType;
  InterfaceConfig->EvtDeviceProcessQueryInterfaceRequest = EvtDeviceProcessQueryInterfaceRequest;
}

// The framework keeps a copy of Interface->Size bytes of the table; the caller's structure may go after
// the call. STATUS_INFO_LENGTH_MISMATCH for a configuration of the wrong size, STATUS_INVALID_PARAMETER
// without an interface or its type, or for a table shorter than INTERFACE.
NTSTATUS WdfDeviceAddQueryInterface(WDFDEVICE Device, PWDF_QUERY_INTERFACE_CONFIG InterfaceConfig);

// For tables whose provider counts no references.
VOID WdfDeviceInterfaceReferenceNoOp(PVOID Context);
VOID WdfDeviceInterfaceDereferenceNoOp(PVOID Context);
