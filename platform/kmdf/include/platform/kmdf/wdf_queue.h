#pragma once

// I/O queues: how requests reach the driver's callbacks, and moving requests between queues. Included
// through platform/kmdf.h only.

#include "platform/kmdf/wdf_request.h"

enum WDF_IO_QUEUE_DISPATCH_TYPE {
  WdfIoQueueDispatchInvalid = 0,
  WdfIoQueueDispatchSequential,
  WdfIoQueueDispatchParallel,
  WdfIoQueueDispatchManual,
  WdfIoQueueDispatchMax,
};

using EVT_WDF_IO_QUEUE_IO_DEFAULT = VOID(WDFQUEUE Queue, WDFREQUEST Request);
using PFN_WDF_IO_QUEUE_IO_DEFAULT = EVT_WDF_IO_QUEUE_IO_DEFAULT*;
using EVT_WDF_IO_QUEUE_IO_READ = VOID(WDFQUEUE Queue, WDFREQUEST Request, size_t Length);
using PFN_WDF_IO_QUEUE_IO_READ = EVT_WDF_IO_QUEUE_IO_READ*;
using EVT_WDF_IO_QUEUE_IO_WRITE = VOID(WDFQUEUE Queue, WDFREQUEST Request, size_t Length);
using PFN_WDF_IO_QUEUE_IO_WRITE = EVT_WDF_IO_QUEUE_IO_WRITE*;
using EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL = VOID(WDFQUEUE Queue, WDFREQUEST Request, size_t OutputBufferLength,
                                                size_t InputBufferLength, ULONG IoControlCode);
using PFN_WDF_IO_QUEUE_IO_DEVICE_CONTROL = EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL*;
using EVT_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL = VOID(WDFQUEUE Queue, WDFREQUEST Request,
                                                         size_t OutputBufferLength, size_t InputBufferLength,
                                                         ULONG IoControlCode);
using PFN_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL = EVT_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL*;
using EVT_WDF_IO_QUEUE_IO_STOP = VOID(WDFQUEUE Queue, WDFREQUEST Request, ULONG ActionFlags);
using PFN_WDF_IO_QUEUE_IO_STOP = EVT_WDF_IO_QUEUE_IO_STOP*;
using EVT_WDF_IO_QUEUE_IO_RESUME = VOID(WDFQUEUE Queue, WDFREQUEST Request);
using PFN_WDF_IO_QUEUE_IO_RESUME = EVT_WDF_IO_QUEUE_IO_RESUME*;
using EVT_WDF_IO_QUEUE_IO_CANCELED_ON_QUEUE = VOID(WDFQUEUE Queue, WDFREQUEST Request);
using PFN_WDF_IO_QUEUE_IO_CANCELED_ON_QUEUE = EVT_WDF_IO_QUEUE_IO_CANCELED_ON_QUEUE*;

struct WDF_IO_QUEUE_CONFIG {
  ULONG Size;
  WDF_IO_QUEUE_DISPATCH_TYPE DispatchType;
  WDF_TRI_STATE PowerManaged;
  BOOLEAN AllowZeroLengthRequests;
  BOOLEAN DefaultQueue;
  PFN_WDF_IO_QUEUE_IO_DEFAULT EvtIoDefault;
  PFN_WDF_IO_QUEUE_IO_READ EvtIoRead;
  PFN_WDF_IO_QUEUE_IO_WRITE EvtIoWrite;
  PFN_WDF_IO_QUEUE_IO_DEVICE_CONTROL EvtIoDeviceControl;
  PFN_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL EvtIoInternalDeviceControl;
  PFN_WDF_IO_QUEUE_IO_STOP EvtIoStop;
  PFN_WDF_IO_QUEUE_IO_RESUME EvtIoResume;
  PFN_WDF_IO_QUEUE_IO_CANCELED_ON_QUEUE EvtIoCanceledOnQueue;
  union {
    struct {
      ULONG NumberOfPresentedRequests;
    } Parallel;
  } Settings;
  WDFDRIVER Driver;
};
using PWDF_IO_QUEUE_CONFIG = WDF_IO_QUEUE_CONFIG*;
static_assert(sizeof(WDF_IO_QUEUE_CONFIG) == 96 && offsetof(WDF_IO_QUEUE_CONFIG, EvtIoDefault) == 16);

inline VOID WDF_IO_QUEUE_CONFIG_INIT(PWDF_IO_QUEUE_CONFIG Config, WDF_IO_QUEUE_DISPATCH_TYPE DispatchType) {
  RtlZeroMemory(Config, sizeof(WDF_IO_QUEUE_CONFIG));
  Config->Size = sizeof(WDF_IO_QUEUE_CONFIG);
  Config->PowerManaged = WdfUseDefault;
  Config->DispatchType = DispatchType;
  if (Config->DispatchType == WdfIoQueueDispatchParallel) {
    Config->Settings.Parallel.NumberOfPresentedRequests = static_cast<ULONG>(-1);
  }
}

inline VOID WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(PWDF_IO_QUEUE_CONFIG Config,
                                                   WDF_IO_QUEUE_DISPATCH_TYPE DispatchType) {
  WDF_IO_QUEUE_CONFIG_INIT(Config, DispatchType);
  Config->DefaultQueue = TRUE;
}

// A device has one default queue; a second is STATUS_INVALID_DEVICE_REQUEST. Queues belong to their
// device unless Attributes names another parent.
NTSTATUS WdfIoQueueCreate(WDFDEVICE Device, PWDF_IO_QUEUE_CONFIG Config,
                          PWDF_OBJECT_ATTRIBUTES QueueAttributes, WDFQUEUE* Queue);
WDFDEVICE WdfIoQueueGetDevice(WDFQUEUE Queue);
WDFQUEUE WdfDeviceGetDefaultQueue(WDFDEVICE Device);
// Sends every request of the type to the queue instead of the default one.
NTSTATUS WdfDeviceConfigureRequestDispatching(WDFDEVICE Device, WDFQUEUE Queue, WDF_REQUEST_TYPE RequestType);

enum WDF_IO_QUEUE_STATE {
  WdfIoQueueAcceptRequests = 0x01,
  WdfIoQueueDispatchRequests = 0x02,
  WdfIoQueueNoRequests = 0x04,
  WdfIoQueueDriverNoRequests = 0x08,
  WdfIoQueuePnpHeld = 0x10,
};

// QueueRequests: requests waiting in the queue; DriverRequests: requests it presented that the driver
// still owns.
WDF_IO_QUEUE_STATE WdfIoQueueGetState(WDFQUEUE Queue, PULONG QueueRequests, PULONG DriverRequests);

// The oldest request of a manual queue; STATUS_NO_MORE_ENTRIES when it holds none.
NTSTATUS WdfIoQueueRetrieveNextRequest(WDFQUEUE Queue, WDFREQUEST* OutRequest);
// The oldest request of a manual queue that was sent through the file; STATUS_NO_MORE_ENTRIES when the
// queue holds none of it.
NTSTATUS WdfIoQueueRetrieveRequestByFileObject(WDFQUEUE Queue, WDFFILEOBJECT FileObject,
                                               WDFREQUEST* OutRequest);
// Puts a request retrieved from a manual queue back at the head of that queue, as if never retrieved. A
// request cancelled meanwhile is completed with STATUS_CANCELLED by the queue instead;
// STATUS_INVALID_DEVICE_REQUEST for a request that was not retrieved from a manual queue.
NTSTATUS WdfRequestRequeue(WDFREQUEST Request);
// Hands a request the driver owns to another queue of the same device, which dispatches it as its own.
NTSTATUS WdfRequestForwardToIoQueue(WDFREQUEST Request, WDFQUEUE DestinationQueue);
