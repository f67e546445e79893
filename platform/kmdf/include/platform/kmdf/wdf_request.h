#pragma once

// Requests: their parameters and buffers, completion, cancellation and the file they were sent on.
// Included through platform/kmdf.h only.

#include "platform/kmdf/wdf_device.h"
#include "platform/kmdf/wdf_memory.h"

// The I/O manager's major function codes.
enum WDF_REQUEST_TYPE {
  WdfRequestTypeCreate = 0x0,
  WdfRequestTypeClose = 0x2,
  WdfRequestTypeRead = 0x3,
  WdfRequestTypeWrite = 0x4,
  WdfRequestTypeDeviceControl = 0xE,
  WdfRequestTypeDeviceControlInternal = 0xF,
  WdfRequestTypeCleanup = 0x12,
};

#define POINTER_ALIGNMENT alignas(8)

struct WDF_REQUEST_PARAMETERS {
  USHORT Size;
  UCHAR MinorFunction;
  WDF_REQUEST_TYPE Type;
  union {
    struct {
      PVOID SecurityContext;
      ULONG Options;
      POINTER_ALIGNMENT USHORT FileAttributes;
      USHORT ShareAccess;
      POINTER_ALIGNMENT ULONG EaLength;
    } Create;
    struct {
      size_t Length;
      POINTER_ALIGNMENT ULONG Key;
      LONGLONG DeviceOffset;
    } Read;
    struct {
      size_t Length;
      POINTER_ALIGNMENT ULONG Key;
      LONGLONG DeviceOffset;
    } Write;
    struct {
      size_t OutputBufferLength;
      POINTER_ALIGNMENT size_t InputBufferLength;
      POINTER_ALIGNMENT ULONG IoControlCode;
      PVOID Type3InputBuffer;
    } DeviceIoControl;
    struct {
      PVOID Arg1;
      PVOID Arg2;
      POINTER_ALIGNMENT ULONG IoControlCode;
      PVOID Arg4;
    } Others;
  } Parameters;
};
using PWDF_REQUEST_PARAMETERS = WDF_REQUEST_PARAMETERS*;
static_assert(sizeof(WDF_REQUEST_PARAMETERS) == 40);
static_assert(offsetof(WDF_REQUEST_PARAMETERS, Parameters.DeviceIoControl.IoControlCode) == 24);
static_assert(offsetof(WDF_REQUEST_PARAMETERS, Parameters.Others.Arg1) == 8 &&
              offsetof(WDF_REQUEST_PARAMETERS, Parameters.Others.IoControlCode) == 24);

inline VOID WDF_REQUEST_PARAMETERS_INIT(PWDF_REQUEST_PARAMETERS Parameters) {
  RtlZeroMemory(Parameters, sizeof(WDF_REQUEST_PARAMETERS));
  Parameters->Size = sizeof(WDF_REQUEST_PARAMETERS);
}

using EVT_WDF_REQUEST_CANCEL = VOID(WDFREQUEST Request);
using PFN_WDF_REQUEST_CANCEL = EVT_WDF_REQUEST_CANCEL*;

VOID WdfRequestGetParameters(WDFREQUEST Request, PWDF_REQUEST_PARAMETERS Parameters);
// Null for a request that no file object belongs to.
WDFFILEOBJECT WdfRequestGetFileObject(WDFREQUEST Request);

// The buffers as the transfer method of the request gives them: for METHOD_BUFFERED I/O controls input
// and output are one system buffer, so writing output overwrites input. An empty buffer, or one shorter
// than MinimumRequiredLength, is STATUS_BUFFER_TOO_SMALL; a request without that buffer (the input of a
// read, the output of a write) or with METHOD_NEITHER is STATUS_INVALID_DEVICE_REQUEST.
NTSTATUS WdfRequestRetrieveInputBuffer(WDFREQUEST Request, size_t MinimumRequiredLength, PVOID* Buffer,
                                       size_t* Length);
NTSTATUS WdfRequestRetrieveOutputBuffer(WDFREQUEST Request, size_t MinimumRequiredSize, PVOID* Buffer,
                                        size_t* Length);
// The same buffers as memory objects that live until the request is completed.
NTSTATUS WdfRequestRetrieveInputMemory(WDFREQUEST Request, WDFMEMORY* Memory);
NTSTATUS WdfRequestRetrieveOutputMemory(WDFREQUEST Request, WDFMEMORY* Memory);

VOID WdfRequestSetInformation(WDFREQUEST Request, ULONG_PTR Information);
ULONG_PTR WdfRequestGetInformation(WDFREQUEST Request);
VOID WdfRequestComplete(WDFREQUEST Request, NTSTATUS Status);
VOID WdfRequestCompleteWithInformation(WDFREQUEST Request, NTSTATUS Status, ULONG_PTR Information);

// A request already cancelled is not marked: Ex returns STATUS_CANCELLED, the other calls EvtRequestCancel
// at once.
VOID WdfRequestMarkCancelable(WDFREQUEST Request, PFN_WDF_REQUEST_CANCEL EvtRequestCancel);
NTSTATUS WdfRequestMarkCancelableEx(WDFREQUEST Request, PFN_WDF_REQUEST_CANCEL EvtRequestCancel);
// STATUS_CANCELLED when the cancel callback already runs or has run; the driver then leaves completion
// to it.
NTSTATUS WdfRequestUnmarkCancelable(WDFREQUEST Request);
BOOLEAN WdfRequestIsCanceled(WDFREQUEST Request);
