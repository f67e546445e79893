// The sample driver's queues and I/O callbacks.

#include <algorithm>

#include "driver.h"
#include "public.h"
#include "queue.tmh"

NTSTATUS SampleQueueInitialize(WDFDEVICE Device, WDF_IO_QUEUE_DISPATCH_TYPE DispatchType) {
  WDF_IO_QUEUE_CONFIG config;
  // The default queue gets every read, write and device control; DispatchType, chosen from the
  // hardware ID, decides whether it presents them one at a time or together. Its handle is not
  // kept, because WdfDeviceGetDefaultQueue finds it.
  WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&config, DispatchType);
  config.EvtIoDeviceControl = SampleEvtIoDeviceControl;
  config.EvtIoRead = SampleEvtIoRead;
  config.EvtIoWrite = SampleEvtIoWrite;
  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
  // Records "queue cleanup" when the default queue is deleted; the parking queue has no such
  // callback.
  attributes.EvtCleanupCallback = SampleEvtQueueContextCleanup;
  NTSTATUS status = WdfIoQueueCreate(Device, &config, &attributes, WDF_NO_HANDLE);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_QUEUE, "%s: default queue failed 0x%08X", __func__, status);
    return status;
  }
  // Re-initialising clears the callbacks set above. A manual queue presents nothing: its requests
  // wait until SampleUnpark retrieves them, and since it is not the default, only forwarded
  // requests reach it.
  WDF_IO_QUEUE_CONFIG_INIT(&config, WdfIoQueueDispatchManual);
  return WdfIoQueueCreate(Device, &config, WDF_NO_OBJECT_ATTRIBUTES,
                          &SampleGetDeviceContext(Device)->ParkingQueue);
}

VOID SampleEvtQueueContextCleanup(WDFOBJECT Queue) {
  UNREFERENCED_PARAMETER(Queue);
  sample_probe::Record("queue cleanup");
}

static NTSTATUS SampleEcho(WDFREQUEST Request, ULONG_PTR* Information) {
  PVOID input = nullptr;
  size_t inputLength = 0;
  // The input must hold at least 4 bytes; its real length comes back in inputLength.
  NTSTATUS status = WdfRequestRetrieveInputBuffer(Request, sizeof(ULONG), &input, &inputLength);
  if (!NT_SUCCESS(status)) return status;
  PVOID output = nullptr;
  // The output must be at least as long as the input: a 6-byte input fits an 8-byte output, and 6
  // bytes are copied and reported, but against a 4-byte output the retrieval fails and its status
  // is returned.
  status = WdfRequestRetrieveOutputBuffer(Request, inputLength, &output, nullptr);
  if (!NT_SUCCESS(status)) return status;
  // Input and output may be one buffer.
  RtlMoveMemory(output, input, inputLength);
  *Information = inputLength;
  return STATUS_SUCCESS;
}

static NTSTATUS SampleReverse(WDFREQUEST Request, ULONG_PTR* Information) {
  WDFMEMORY input;
  WDFMEMORY output;
  NTSTATUS status = WdfRequestRetrieveInputMemory(Request, &input);
  if (!NT_SUCCESS(status)) return status;
  status = WdfRequestRetrieveOutputMemory(Request, &output);
  if (!NT_SUCCESS(status)) return status;
  UCHAR bytes[4];
  // Fails when the input has fewer than 4 bytes; with input 01 02 03 04 the output gets 04 03 02
  // 01.
  status = WdfMemoryCopyToBuffer(input, 0, bytes, sizeof(bytes));
  if (!NT_SUCCESS(status)) return status;
  std::reverse(bytes, bytes + sizeof(bytes));
  // The output must hold 4 bytes too, or this copy fails.
  status = WdfMemoryCopyFromBuffer(output, 0, bytes, sizeof(bytes));
  if (!NT_SUCCESS(status)) return status;
  *Information = sizeof(bytes);
  return STATUS_SUCCESS;
}

// Keeps the request, cancelable, until the test releases it.
static VOID SampleHold(SAMPLE_DEVICE_CONTEXT* Context, WDFREQUEST Request) {
  WdfSpinLockAcquire(Context->HeldLock);
  // Marking happens under the lock the cancel callback takes, so a cancel arriving now waits until
  // the request is in the collection and finds it there. If the request was already cancelled, the
  // call returns STATUS_CANCELLED without calling SampleEvtRequestCancel, and the request is
  // completed with that status at the end.
  NTSTATUS status = WdfRequestMarkCancelableEx(Request, SampleEvtRequestCancel);
  if (NT_SUCCESS(status)) status = WdfCollectionAdd(Context->Held, Request);
  // Recorded before the lock goes, so a test that sees the request held also sees the event.
  if (NT_SUCCESS(status)) sample_probe::Record("hold");
  // When unmarking returns STATUS_CANCELLED, the cancel callback is already under way and will
  // complete the request, so status turns to STATUS_PENDING to skip the completion below.
  if (!NT_SUCCESS(status) && status != STATUS_CANCELLED) {
    // Not held: it must not stay cancelable.
    if (WdfRequestUnmarkCancelable(Request) == STATUS_CANCELLED) status = STATUS_PENDING;
  }
  WdfSpinLockRelease(Context->HeldLock);
  // A held request (success) stays pending, a request the cancel callback took over
  // (STATUS_PENDING) is left to it, and any other failure, STATUS_CANCELLED included, is completed
  // here.
  if (!NT_SUCCESS(status) && status != STATUS_PENDING) WdfRequestComplete(Request, status);
}

static NTSTATUS SampleUnpark(SAMPLE_DEVICE_CONTEXT* Context) {
  WDFREQUEST parked;
  // Takes the oldest parked request; on an empty queue the retrieval fails and the UNPARK request
  // itself is completed with that status.
  const NTSTATUS status = WdfIoQueueRetrieveNextRequest(Context->ParkingQueue, &parked);
  if (!NT_SUCCESS(status)) return status;
  // The parked request ends with success and no data; the caller then completes the UNPARK
  // request.
  WdfRequestCompleteWithInformation(parked, STATUS_SUCCESS, 0);
  return STATUS_SUCCESS;
}

static NTSTATUS SampleFileSerial(WDFREQUEST Request, ULONG_PTR* Information) {
  PVOID output = nullptr;
  const NTSTATUS status = WdfRequestRetrieveOutputBuffer(Request, sizeof(ULONG), &output, nullptr);
  if (!NT_SUCCESS(status)) return status;
  // The serial that create stored for the file this handle opened, so duplicates of one handle
  // read the same number.
  const ULONG serial = SampleGetFileContext(WdfRequestGetFileObject(Request))->Serial;
  RtlCopyMemory(output, &serial, sizeof(serial));
  *Information = sizeof(serial);
  return STATUS_SUCCESS;
}

VOID SampleEvtIoDeviceControl(WDFQUEUE Queue, WDFREQUEST Request, size_t OutputBufferLength,
                              size_t InputBufferLength, ULONG IoControlCode) {
  UNREFERENCED_PARAMETER(OutputBufferLength);
  UNREFERENCED_PARAMETER(InputBufferLength);
  SAMPLE_DEVICE_CONTEXT* context = SampleGetDeviceContext(WdfIoQueueGetDevice(Queue));
  ULONG_PTR information = 0;
  // Codes not listed keep this status and are completed with it.
  NTSTATUS status = STATUS_INVALID_DEVICE_REQUEST;
  switch (IoControlCode) {
    case IOCTL_SAMPLE_ECHO:
    case IOCTL_SAMPLE_ECHO_OUT_DIRECT:
    case IOCTL_SAMPLE_ECHO_NEITHER:
      status = SampleEcho(Request, &information);
      break;
    case IOCTL_SAMPLE_REVERSE:
      status = SampleReverse(Request, &information);
      break;
    case IOCTL_SAMPLE_HOLD:
      SampleHold(context, Request);
      // SampleHold completes the request itself or keeps it, so it must not reach the completion
      // below.
      return;
    case IOCTL_SAMPLE_PARK:
      // Once forwarded, the request belongs to the parking queue and no longer to the default
      // queue, so even a sequential queue goes on to the next request; a failed forward is
      // completed below with its status.
      status = WdfRequestForwardToIoQueue(Request, context->ParkingQueue);
      if (NT_SUCCESS(status)) return;
      break;
    case IOCTL_SAMPLE_UNPARK:
      status = SampleUnpark(context);
      break;
    case IOCTL_SAMPLE_FILE_SERIAL:
      status = SampleFileSerial(Request, &information);
      break;
    default:
      TraceEvents(TRACE_LEVEL_WARNING, TRACE_QUEUE, "%s: unknown code 0x%08X", __func__, IoControlCode);
      break;
  }
  // Every case that breaks out of the switch ends here, with information left at 0 unless a helper
  // set it.
  WdfRequestCompleteWithInformation(Request, status, information);
}

VOID SampleEvtIoRead(WDFQUEUE Queue, WDFREQUEST Request, size_t Length) {
  UNREFERENCED_PARAMETER(Queue);
  PVOID buffer = nullptr;
  const NTSTATUS status = WdfRequestRetrieveOutputBuffer(Request, Length, &buffer, nullptr);
  if (NT_SUCCESS(status)) {
    // Byte i gets i cut to 8 bits: in a 300-byte read, bytes 256 to 299 hold 0 to 43.
    for (size_t i = 0; i < Length; ++i) static_cast<PUCHAR>(buffer)[i] = static_cast<UCHAR>(i);
  }
  WdfRequestCompleteWithInformation(Request, status, NT_SUCCESS(status) ? Length : 0);
}

VOID SampleEvtIoWrite(WDFQUEUE Queue, WDFREQUEST Request, size_t Length) {
  UNREFERENCED_PARAMETER(Queue);
  PVOID buffer = nullptr;
  const NTSTATUS status = WdfRequestRetrieveInputBuffer(Request, Length, &buffer, nullptr);
  if (NT_SUCCESS(status)) {
    // The bytes are taken as they are, with Length as their count, so writing "abc" records "write
    // abc".
    sample_probe::Record("write " + std::string(static_cast<const char*>(buffer), Length));
  }
  WdfRequestCompleteWithInformation(Request, status, NT_SUCCESS(status) ? Length : 0);
}

VOID SampleEvtRequestCancel(WDFREQUEST Request) {
  // The device comes from the probe, not from the request.
  SAMPLE_DEVICE_CONTEXT* context = SampleGetDeviceContext(sample_probe::Device());
  WdfSpinLockAcquire(context->HeldLock);
  // A request that ReleaseHeld already took out is not found; it is still completed here, and
  // ReleaseHeld skips it because unmarking it returns STATUS_CANCELLED.
  for (ULONG i = 0; i < WdfCollectionGetCount(context->Held); ++i) {
    if (WdfCollectionGetItem(context->Held, i) == Request) {
      WdfCollectionRemoveItem(context->Held, i);
      break;
    }
  }
  WdfSpinLockRelease(context->HeldLock);
  sample_probe::Record("cancel");
  // Completed only after the lock is released.
  WdfRequestComplete(Request, STATUS_CANCELLED);
}
