#pragma once

// Child lists: how a bus driver reports the devices on its bus. The driver describes each child with an
// identification description (and optionally an address description) and marks it present or missing;
// Plug and Play then creates the child's device (EvtChildListCreateDevice) or removes it, later and on
// its own thread, as Windows does when it processes bus relations. Included through platform/kmdf.h only.

#include "platform/kmdf/wdf_device.h"

WDF_DECLARE_HANDLE(WDFCHILDLIST);

// The start of every identification description; the driver's own fields follow it.
struct WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER {
  ULONG IdentificationDescriptionSize;
};
using PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER = WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER*;
static_assert(sizeof(WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER) == 4);

inline VOID WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER_INIT(
    PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER Header, ULONG IdentificationDescriptionSize) {
  RtlZeroMemory(Header, IdentificationDescriptionSize);
  Header->IdentificationDescriptionSize = IdentificationDescriptionSize;
}

struct WDF_CHILD_ADDRESS_DESCRIPTION_HEADER {
  ULONG AddressDescriptionSize;
};
using PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER = WDF_CHILD_ADDRESS_DESCRIPTION_HEADER*;
static_assert(sizeof(WDF_CHILD_ADDRESS_DESCRIPTION_HEADER) == 4);

inline VOID WDF_CHILD_ADDRESS_DESCRIPTION_HEADER_INIT(PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER Header,
                                                      ULONG AddressDescriptionSize) {
  RtlZeroMemory(Header, AddressDescriptionSize);
  Header->AddressDescriptionSize = AddressDescriptionSize;
}

using EVT_WDF_CHILD_LIST_CREATE_DEVICE =
    NTSTATUS(WDFCHILDLIST ChildList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER IdentificationDescription,
             PWDFDEVICE_INIT ChildInit);
using PFN_WDF_CHILD_LIST_CREATE_DEVICE = EVT_WDF_CHILD_LIST_CREATE_DEVICE*;
using EVT_WDF_CHILD_LIST_SCAN_FOR_CHILDREN = VOID(WDFCHILDLIST ChildList);
using PFN_WDF_CHILD_LIST_SCAN_FOR_CHILDREN = EVT_WDF_CHILD_LIST_SCAN_FOR_CHILDREN*;
using EVT_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COPY =
    VOID(WDFCHILDLIST ChildList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER SourceIdentificationDescription,
         PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER DestinationIdentificationDescription);
using PFN_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COPY =
    EVT_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COPY*;
using EVT_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_DUPLICATE = NTSTATUS(
    WDFCHILDLIST ChildList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER SourceIdentificationDescription,
    PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER DestinationIdentificationDescription);
using PFN_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_DUPLICATE =
    EVT_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_DUPLICATE*;
using EVT_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_CLEANUP =
    VOID(WDFCHILDLIST ChildList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER IdentificationDescription);
using PFN_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_CLEANUP =
    EVT_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_CLEANUP*;
using EVT_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COMPARE = BOOLEAN(
    WDFCHILDLIST ChildList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER FirstIdentificationDescription,
    PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER SecondIdentificationDescription);
using PFN_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COMPARE =
    EVT_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COMPARE*;
using EVT_WDF_CHILD_LIST_ADDRESS_DESCRIPTION_COPY =
    VOID(WDFCHILDLIST ChildList, PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER SourceAddressDescription,
         PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER DestinationAddressDescription);
using PFN_WDF_CHILD_LIST_ADDRESS_DESCRIPTION_COPY = EVT_WDF_CHILD_LIST_ADDRESS_DESCRIPTION_COPY*;
using EVT_WDF_CHILD_LIST_ADDRESS_DESCRIPTION_DUPLICATE =
    NTSTATUS(WDFCHILDLIST ChildList, PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER SourceAddressDescription,
             PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER DestinationAddressDescription);
using PFN_WDF_CHILD_LIST_ADDRESS_DESCRIPTION_DUPLICATE = EVT_WDF_CHILD_LIST_ADDRESS_DESCRIPTION_DUPLICATE*;
using EVT_WDF_CHILD_LIST_ADDRESS_DESCRIPTION_CLEANUP =
    VOID(WDFCHILDLIST ChildList, PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER AddressDescription);
using PFN_WDF_CHILD_LIST_ADDRESS_DESCRIPTION_CLEANUP = EVT_WDF_CHILD_LIST_ADDRESS_DESCRIPTION_CLEANUP*;
using EVT_WDF_CHILD_LIST_DEVICE_REENUMERATED = BOOLEAN(
    WDFCHILDLIST ChildList, WDFDEVICE OldDevice, PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER AddressDescription,
    PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER IdentificationDescription);
using PFN_WDF_CHILD_LIST_DEVICE_REENUMERATED = EVT_WDF_CHILD_LIST_DEVICE_REENUMERATED*;

struct WDF_CHILD_LIST_CONFIG {
  ULONG Size;
  ULONG IdentificationDescriptionSize;
  ULONG AddressDescriptionSize;
  PFN_WDF_CHILD_LIST_CREATE_DEVICE EvtChildListCreateDevice;
  PFN_WDF_CHILD_LIST_SCAN_FOR_CHILDREN EvtChildListScanForChildren;
  PFN_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COPY EvtChildListIdentificationDescriptionCopy;
  PFN_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_DUPLICATE EvtChildListIdentificationDescriptionDuplicate;
  PFN_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_CLEANUP EvtChildListIdentificationDescriptionCleanup;
  PFN_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COMPARE EvtChildListIdentificationDescriptionCompare;
  PFN_WDF_CHILD_LIST_ADDRESS_DESCRIPTION_COPY EvtChildListAddressDescriptionCopy;
  PFN_WDF_CHILD_LIST_ADDRESS_DESCRIPTION_DUPLICATE EvtChildListAddressDescriptionDuplicate;
  PFN_WDF_CHILD_LIST_ADDRESS_DESCRIPTION_CLEANUP EvtChildListAddressDescriptionCleanup;
  PFN_WDF_CHILD_LIST_DEVICE_REENUMERATED EvtChildListDeviceReenumerated;
};
using PWDF_CHILD_LIST_CONFIG = WDF_CHILD_LIST_CONFIG*;
static_assert(sizeof(WDF_CHILD_LIST_CONFIG) == 96 &&
              offsetof(WDF_CHILD_LIST_CONFIG, EvtChildListIdentificationDescriptionCompare) == 56);

inline VOID WDF_CHILD_LIST_CONFIG_INIT(PWDF_CHILD_LIST_CONFIG Config, ULONG IdentificationDescriptionSize,
                                       PFN_WDF_CHILD_LIST_CREATE_DEVICE EvtChildListCreateDevice) {
  RtlZeroMemory(Config, sizeof(WDF_CHILD_LIST_CONFIG));
  Config->Size = sizeof(WDF_CHILD_LIST_CONFIG);
  Config->IdentificationDescriptionSize = IdentificationDescriptionSize;
  Config->EvtChildListCreateDevice = EvtChildListCreateDevice;
}

enum WDF_RETRIEVE_CHILD_FLAGS {
  WdfRetrieveUnspecified = 0x0000,
  WdfRetrievePresentChildren = 0x0001,
  WdfRetrieveMissingChildren = 0x0002,
  WdfRetrievePendingChildren = 0x0004,
  WdfRetrieveAddedChildren = (WdfRetrievePresentChildren | WdfRetrievePendingChildren),
  WdfRetrieveAllChildren =
      (WdfRetrievePresentChildren | WdfRetrievePendingChildren | WdfRetrieveMissingChildren),
};

struct WDF_CHILD_LIST_ITERATOR {
  ULONG Size;
  ULONG Flags;
  PVOID Reserved[4];
};
using PWDF_CHILD_LIST_ITERATOR = WDF_CHILD_LIST_ITERATOR*;
static_assert(sizeof(WDF_CHILD_LIST_ITERATOR) == 40);

inline VOID WDF_CHILD_LIST_ITERATOR_INIT(PWDF_CHILD_LIST_ITERATOR Iterator, ULONG Flags) {
  RtlZeroMemory(Iterator, sizeof(WDF_CHILD_LIST_ITERATOR));
  Iterator->Size = sizeof(WDF_CHILD_LIST_ITERATOR);
  Iterator->Flags = Flags;
}

enum WDF_CHILD_LIST_RETRIEVE_DEVICE_STATUS {
  UndefinedRetrieveDeviceStatus = 0,
  WdfChildListRetrieveDeviceUndefined = 0,
  WdfChildListRetrieveDeviceSuccess,
  WdfChildListRetrieveDeviceNotYetCreated,
  WdfChildListRetrieveDeviceNoSuchDevice,
};

struct WDF_CHILD_RETRIEVE_INFO {
  ULONG Size;
  PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER IdentificationDescription;
  PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER AddressDescription;
  WDF_CHILD_LIST_RETRIEVE_DEVICE_STATUS Status;
  PFN_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COMPARE EvtChildListIdentificationDescriptionCompare;
};
using PWDF_CHILD_RETRIEVE_INFO = WDF_CHILD_RETRIEVE_INFO*;
static_assert(sizeof(WDF_CHILD_RETRIEVE_INFO) == 40 && offsetof(WDF_CHILD_RETRIEVE_INFO, Status) == 24);

inline VOID WDF_CHILD_RETRIEVE_INFO_INIT(
    PWDF_CHILD_RETRIEVE_INFO Info, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER IdentificationDescription) {
  RtlZeroMemory(Info, sizeof(WDF_CHILD_RETRIEVE_INFO));
  Info->Size = sizeof(WDF_CHILD_RETRIEVE_INFO);
  Info->IdentificationDescription = IdentificationDescription;
}

// The device gets a child list, created with it; WdfFdoGetDefaultChildList hands it out.
VOID WdfFdoInitSetDefaultChildListConfig(PWDFDEVICE_INIT DeviceInit, PWDF_CHILD_LIST_CONFIG Config,
                                         PWDF_OBJECT_ATTRIBUTES DefaultChildListAttributes);
// Null for a device made without a child list configuration.
WDFCHILDLIST WdfFdoGetDefaultChildList(WDFDEVICE Fdo);
WDFDEVICE WdfChildListGetDevice(WDFCHILDLIST ChildList);

// STATUS_OBJECT_NAME_EXISTS when a child with an equal identification description is already reported
// present (its address description is updated); STATUS_INVALID_PARAMETER for a description whose size is
// not the list's. An equal child reported missing whose device is not removed yet does not count: the
// description is a new child, whose device Plug and Play creates after removing the old one's.
NTSTATUS WdfChildListAddOrUpdateChildDescriptionAsPresent(
    WDFCHILDLIST ChildList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER IdentificationDescription,
    PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER AddressDescription);
// STATUS_NO_SUCH_DEVICE when no child with an equal description is reported present.
NTSTATUS WdfChildListUpdateChildDescriptionAsMissing(
    WDFCHILDLIST ChildList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER IdentificationDescription);

// While any iteration of the list is open, Plug and Play removes none of its children's devices, so the
// handles retrieved stay valid until the iteration ends.
VOID WdfChildListBeginIteration(WDFCHILDLIST ChildList, PWDF_CHILD_LIST_ITERATOR Iterator);
// The next child the iterator's flags select. "Present" children have their device, "pending" ones were
// reported present and wait for Plug and Play to create it (their device handle is null), "missing" ones
// were reported missing and are not removed yet. STATUS_NO_MORE_ENTRIES after the last one. Info, when
// given, receives copies of the child's descriptions into the buffers it points to.
NTSTATUS WdfChildListRetrieveNextDevice(WDFCHILDLIST ChildList, PWDF_CHILD_LIST_ITERATOR Iterator,
                                        WDFDEVICE* Device, PWDF_CHILD_RETRIEVE_INFO Info);
VOID WdfChildListEndIteration(WDFCHILDLIST ChildList, PWDF_CHILD_LIST_ITERATOR Iterator);

// The device of the child whose description equals Info->IdentificationDescription (compared with
// Info's callback, else the list's, else byte by byte); null with Info->Status telling why.
WDFDEVICE WdfChildListRetrievePdo(WDFCHILDLIST ChildList, PWDF_CHILD_RETRIEVE_INFO RetrieveInfo);
