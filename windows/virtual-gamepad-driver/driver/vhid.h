#pragma once

// The virtual HID role: a control device whose handles each own at most one VHF device. Included through
// driver.h.

#include <platform/kmdf.h>
#include <platform/vhf.h>

#include "public.h"

inline constexpr ULONG kHidReportIdCount = 256;
inline constexpr ULONG kHidStackDepth = 32;
// Shows as "QHid" in pool listings.
inline constexpr ULONG kHidDescriptorPoolTag = 0x64694851;

// Byte sizes of the reports a descriptor declares under one report ID, 0 when it declares none.
struct QUORV_HID_REPORT_SIZES {
  ULONG Input;
  ULONG Output;
  ULONG Feature;
};

struct DEVICE_CONTEXT {
  WDFDEVICE Device;
  WDFQUEUE OperationRequestQueue;  // manual; get-operation requests of every handle wait here
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DEVICE_CONTEXT, QuorvHidGetDeviceContext)

struct FILE_CONTEXT {
  DEVICE_CONTEXT* DeviceContext;
  WDFFILEOBJECT Handle;
  BOOLEAN Configured;
  VHF_CONFIG VhfConfig;
  WDFMEMORY DescriptorMemory;
  QUORV_HID_REPORT_SIZES ReportSizes[kHidReportIdCount];
  BOOLEAN ReportIdsUsed;
  LONG OperationSequence;
  VHFHANDLE VhfHandle;
  BOOLEAN Started;  // VhfStart succeeded: VHF takes input reports
  // Guards the collections, the VHF handle and Started. A spin lock, as VHF calls in at DISPATCH_LEVEL;
  // nothing that may block or call into VHF runs under it.
  WDFSPINLOCK Lock;
  WDFCOLLECTION QueuedOperations;
  WDFCOLLECTION DeliveredOperations;
  // The host's requests of this handle while they run in the driver. Cleanup waits for them before
  // VhfDelete, as VHF requires that nothing calls it for the device any more.
  EX_RUNDOWN_REF HostCalls;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(FILE_CONTEXT, QuorvHidGetFileContext)

struct OPERATION_CONTEXT {
  ULONG Type;
  ULONG Id;
  VHFOPERATIONHANDLE VhfOperation;  // null for a ready notification
  HID_XFER_PACKET Packet;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(OPERATION_CONTEXT, QuorvHidGetOperationContext)

// Fills Sizes (kHidReportIdCount entries) from the descriptor. On failure the table is all zero.
NTSTATUS QuorvHidParseReportDescriptor(const UCHAR* Descriptor, ULONG Length, QUORV_HID_REPORT_SIZES* Sizes,
                                       BOOLEAN* ReportIdsUsed);

EVT_WDF_DEVICE_FILE_CREATE QuorvHidEvtDeviceFileCreate;
EVT_WDF_FILE_CLEANUP QuorvHidEvtFileCleanup;
EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL QuorvHidEvtDeviceControl;
EVT_WDF_IO_QUEUE_IO_WRITE QuorvHidEvtWrite;

// The handle's VHF device, read under the lock: null while there is none, and with RequireStarted also
// until VhfStart succeeded.
VHFHANDLE QuorvHidCurrentVhf(FILE_CONTEXT* File, BOOLEAN RequireStarted);

// The set-up controls; each returns the request's status.
NTSTATUS QuorvHidConfigure(FILE_CONTEXT* File, WDFREQUEST Request);
NTSTATUS QuorvHidSetReportDescriptor(FILE_CONTEXT* File, WDFREQUEST Request);
NTSTATUS QuorvHidCreate(FILE_CONTEXT* File);
NTSTATUS QuorvHidStart(FILE_CONTEXT* File);

// The operations' way to the host and back. GetOperation returns STATUS_PENDING when the request is no
// longer the caller's to complete.
NTSTATUS QuorvHidGetOperation(FILE_CONTEXT* File, WDFREQUEST Request);
NTSTATUS QuorvHidCompleteOperation(FILE_CONTEXT* File, WDFREQUEST Request);
NTSTATUS QuorvHidCompleteOperationData(FILE_CONTEXT* File, WDFREQUEST Request);
// An input report for Windows (Length >= 1); its first byte is the report ID when reports are numbered.
// STATUS_INVALID_DEVICE_STATE without a device, or with RequireStarted before VhfStart succeeded.
NTSTATUS QuorvHidSubmitInputReport(FILE_CONTEXT* File, BOOLEAN RequireStarted, PVOID Data, ULONG Length);
VOID QuorvHidQueueOperation(FILE_CONTEXT* File, ULONG Type, VHFOPERATIONHANDLE VhfOperation,
                            const HID_XFER_PACKET* Packet);

EVT_VHF_ASYNC_OPERATION QuorvHidEvtGetFeature;
EVT_VHF_ASYNC_OPERATION QuorvHidEvtSetFeature;
EVT_VHF_ASYNC_OPERATION QuorvHidEvtWriteReport;
EVT_VHF_ASYNC_OPERATION QuorvHidEvtGetInputReport;
EVT_VHF_READY_FOR_NEXT_READ_REPORT QuorvHidEvtReadyForNextReadReport;
