#pragma once

// The Virtual HID Framework's kernel-mode interface: a HID source driver describes a virtual HID device
// (its IDs and report descriptor), creates and starts it, submits its input reports and answers the HID
// class's feature, output and get-input-report requests. With the WDK this is vhf.h (link VhfKm.lib);
// elsewhere it declares the user-mode stand-in of platform/vhf/sim, whose "system side", the HID class
// above each virtual device, is steered through platform/sim/vhf_control.h.

#if defined(_WIN32)
#include <vhf.h>
#else
#include "platform/ntddk.h"

using VHFHANDLE = PVOID;
using VHFOPERATIONHANDLE = PVOID;

// One report travelling between the HID class and the source: the buffer holds the report ID byte first
// when the device's reports are numbered.
struct HID_XFER_PACKET {
  PUCHAR reportBuffer;
  ULONG reportBufferLen;
  UCHAR reportId;
};
using PHID_XFER_PACKET = HID_XFER_PACKET*;
static_assert(sizeof(HID_XFER_PACKET) == 16);
static_assert(offsetof(HID_XFER_PACKET, reportBufferLen) == 8 && offsetof(HID_XFER_PACKET, reportId) == 12);

using EVT_VHF_ASYNC_OPERATION = VOID(PVOID VhfClientContext, VHFOPERATIONHANDLE VhfOperationHandle,
                                     PVOID VhfOperationContext, PHID_XFER_PACKET HidTransferPacket);
using PEVT_VHF_ASYNC_OPERATION = EVT_VHF_ASYNC_OPERATION*;
using EVT_VHF_READY_FOR_NEXT_READ_REPORT = VOID(PVOID VhfClientContext);
using PEVT_VHF_READY_FOR_NEXT_READ_REPORT = EVT_VHF_READY_FOR_NEXT_READ_REPORT*;
using EVT_VHF_CLEANUP = VOID(PVOID VhfClientContext);
using PEVT_VHF_CLEANUP = EVT_VHF_CLEANUP*;

struct VHF_CONFIG {
  ULONG Size;
  PVOID VhfClientContext;
  ULONG OperationContextSize;
  PDEVICE_OBJECT DeviceObject;
  USHORT VendorID;
  USHORT ProductID;
  USHORT VersionNumber;
  GUID ContainerID;
  USHORT InstanceIDLength;
  PWSTR InstanceID;
  USHORT ReportDescriptorLength;
  PUCHAR ReportDescriptor;
  PEVT_VHF_READY_FOR_NEXT_READ_REPORT EvtVhfReadyForNextReadReport;
  PEVT_VHF_ASYNC_OPERATION EvtVhfAsyncOperationGetFeature;
  PEVT_VHF_ASYNC_OPERATION EvtVhfAsyncOperationSetFeature;
  PEVT_VHF_ASYNC_OPERATION EvtVhfAsyncOperationWriteReport;
  PEVT_VHF_ASYNC_OPERATION EvtVhfAsyncOperationGetInputReport;
  PEVT_VHF_CLEANUP EvtVhfCleanup;
  USHORT HardwareIDsLength;
  PWSTR HardwareIDs;
};
using PVHF_CONFIG = VHF_CONFIG*;
static_assert(sizeof(VHF_CONFIG) == 152);
static_assert(offsetof(VHF_CONFIG, VhfClientContext) == 8 && offsetof(VHF_CONFIG, DeviceObject) == 24);
static_assert(offsetof(VHF_CONFIG, VendorID) == 32 && offsetof(VHF_CONFIG, ContainerID) == 40);
static_assert(offsetof(VHF_CONFIG, InstanceID) == 64 && offsetof(VHF_CONFIG, ReportDescriptorLength) == 72);
static_assert(offsetof(VHF_CONFIG, ReportDescriptor) == 80 &&
              offsetof(VHF_CONFIG, EvtVhfReadyForNextReadReport) == 88);
static_assert(offsetof(VHF_CONFIG, EvtVhfAsyncOperationGetInputReport) == 120 &&
              offsetof(VHF_CONFIG, EvtVhfCleanup) == 128);
static_assert(offsetof(VHF_CONFIG, HardwareIDsLength) == 136 && offsetof(VHF_CONFIG, HardwareIDs) == 144);

inline VOID VHF_CONFIG_INIT(PVHF_CONFIG Config, PDEVICE_OBJECT DeviceObject, USHORT ReportDescriptorLength,
                            PUCHAR ReportDescriptor) {
  RtlZeroMemory(Config, sizeof(VHF_CONFIG));
  Config->Size = sizeof(VHF_CONFIG);
  Config->DeviceObject = DeviceObject;
  Config->ReportDescriptorLength = ReportDescriptorLength;
  Config->ReportDescriptor = ReportDescriptor;
}

// The device exists once this succeeds but the HID class sees it only after VhfStart. VHF keeps its own
// copy of the report descriptor. STATUS_INVALID_PARAMETER for a configuration of another size, without
// a device object or without a report descriptor.
NTSTATUS VhfCreate(PVHF_CONFIG VhfConfig, VHFHANDLE* VhfHandle);
// STATUS_INVALID_DEVICE_STATE when started already.
NTSTATUS VhfStart(VHFHANDLE VhfHandle);
// Removes the device; operations the source did not complete are abandoned. With Wait the call returns
// only after every callback of the device has returned and EvtVhfCleanup has run, so the source may
// free the client context then.
VOID VhfDelete(VHFHANDLE VhfHandle, BOOLEAN Wait);
// An input report for the HID class; VHF copies it before returning. A source that registered
// EvtVhfReadyForNextReadReport submits exactly once per notification (otherwise
// STATUS_INVALID_DEVICE_STATE), one without it at any time once started.
NTSTATUS VhfReadReportSubmit(VHFHANDLE VhfHandle, PHID_XFER_PACKET HidTransferPacket);
// Finishes an operation VHF handed to an EvtVhfAsyncOperation callback; for get operations the packet's
// buffer then holds the answer. The handle is invalid afterwards.
NTSTATUS VhfAsyncOperationComplete(VHFOPERATIONHANDLE VhfOperationHandle, NTSTATUS CompletionStatus);

#endif
