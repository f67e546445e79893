// The pad's interrupt endpoints: start-up messages and input reports in, LED and rumble commands out.
// Requests are completed only after the pad lock is released.

#include "driver.h"
#include "pad_transfer_buffer.h"
#include "usb_identity.h"

#include "pad_transfers.tmh"

static NTSTATUS QuorvXusbPark(WDFREQUEST Request, WDFQUEUE Queue) {
  const NTSTATUS status = WdfRequestForwardToIoQueue(Request, Queue);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_PAD, "%s: forwarding failed 0x%08X", __func__, status);
    return status;
  }
  return STATUS_PENDING;
}

// A parked transfer that abort-pipe, the class driver or the pad's removal cancelled. The class driver
// reads a transfer's outcome from the URB as well as from the request, and a hub ends a cancelled one
// with USBD_STATUS_CANCELED there.
VOID QuorvXusbEvtPadTransferCanceled(WDFQUEUE Queue, WDFREQUEST Request) {
  UNREFERENCED_PARAMETER(Queue);
  WDF_REQUEST_PARAMETERS parameters;
  WDF_REQUEST_PARAMETERS_INIT(&parameters);
  WdfRequestGetParameters(Request, &parameters);
  // Only submit-URB requests are parked, and only after their URB was checked.
  auto* urb = static_cast<PURB>(parameters.Parameters.Others.Arg1);
  if (urb != nullptr) urb->UrbHeader.Status = USBD_STATUS_CANCELED;
  WdfRequestComplete(Request, STATUS_CANCELLED);
}

static NTSTATUS QuorvXusbReportEndpointIn(WDFDEVICE Pad, WDFREQUEST Request, PURB Urb, PUCHAR Buffer) {
  QUORV_XUSB_PDO_CONTEXT* pad = QuorvXusbGetPdoContext(Pad);
  WdfSpinLockAcquire(pad->Lock);
  const ULONG startupIndex = pad->StartupCount;
  if (startupIndex < kStartupMessageCount) pad->StartupCount = startupIndex + 1;
  WdfSpinLockRelease(pad->Lock);

  if (startupIndex < kStartupMessageCount) {
    // The message counts as sent even when the buffer is too small: the class driver moves on.
    const PAD_MESSAGE& message = kStartupMessages[startupIndex];
    _URB_BULK_OR_INTERRUPT_TRANSFER& transfer = Urb->UrbBulkOrInterruptTransfer;
    if (transfer.TransferBufferLength < message.Length) return STATUS_BUFFER_TOO_SMALL;
    RtlCopyMemory(Buffer, message.Bytes, message.Length);
    transfer.TransferBufferLength = message.Length;
    return STATUS_SUCCESS;
  }
  const NTSTATUS status = QuorvXusbPark(Request, pad->InputRequestQueue);
  if (status == STATUS_PENDING) QuorvXusbDeliver(Pad);
  return status;
}

static NTSTATUS QuorvXusbParkedEndpointIn(WDFDEVICE Pad, WDFREQUEST Request, PURB Urb, PUCHAR Buffer) {
  QUORV_XUSB_PDO_CONTEXT* pad = QuorvXusbGetPdoContext(Pad);
  _URB_BULK_OR_INTERRUPT_TRANSFER& transfer = Urb->UrbBulkOrInterruptTransfer;
  WdfSpinLockAcquire(pad->Lock);
  const BOOLEAN answer =
      !pad->ParkedEndpointAnswered && transfer.TransferBufferLength >= kParkedEndpointAnswerLength;
  if (answer) pad->ParkedEndpointAnswered = TRUE;
  WdfSpinLockRelease(pad->Lock);

  // Everything after the one answer waits until an abort or the pad's removal.
  if (!answer) return QuorvXusbPark(Request, pad->ParkingQueue);
  RtlCopyMemory(Buffer, kParkedEndpointAnswer, kParkedEndpointAnswerLength);
  transfer.TransferBufferLength = kParkedEndpointAnswerLength;
  return STATUS_SUCCESS;
}

NTSTATUS QuorvXusbInterruptIn(WDFDEVICE Pad, WDFREQUEST Request, PURB Urb, PUCHAR Buffer) {
  const auto pipe = reinterpret_cast<ULONG_PTR>(Urb->UrbBulkOrInterruptTransfer.PipeHandle);
  if (pipe == (kPipeHandleBase | kReportEndpoint))
    return QuorvXusbReportEndpointIn(Pad, Request, Urb, Buffer);
  if (pipe == (kPipeHandleBase | kParkedEndpoint))
    return QuorvXusbParkedEndpointIn(Pad, Request, Urb, Buffer);
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS QuorvXusbInterruptOut(WDFDEVICE Pad, PURB Urb, const UCHAR* Buffer) {
  QUORV_XUSB_PDO_CONTEXT* pad = QuorvXusbGetPdoContext(Pad);
  const ULONG length = Urb->UrbBulkOrInterruptTransfer.TransferBufferLength;
  WdfSpinLockAcquire(pad->Lock);
  if (length == 3 && Buffer[0] == 0x01 && Buffer[1] == 0x03 && Buffer[2] >= 2 && Buffer[2] <= 5) {
    pad->LedSlot = Buffer[2] - 2;
    ++pad->OutputSequence;
  } else if (length == 8) {
    pad->LargeMotor = Buffer[3];
    pad->SmallMotor = Buffer[4];
    ++pad->OutputSequence;
  }
  WdfSpinLockRelease(pad->Lock);
  return STATUS_SUCCESS;
}

VOID QuorvXusbDeliver(WDFDEVICE Pad) {
  QUORV_XUSB_PDO_CONTEXT* pad = QuorvXusbGetPdoContext(Pad);
  WdfSpinLockAcquire(pad->Lock);
  WDFREQUEST request = nullptr;
  if (pad->ReportSequence == pad->DeliveredSequence ||
      !NT_SUCCESS(WdfIoQueueRetrieveNextRequest(pad->InputRequestQueue, &request))) {
    WdfSpinLockRelease(pad->Lock);
    return;
  }
  WDF_REQUEST_PARAMETERS parameters;
  WDF_REQUEST_PARAMETERS_INIT(&parameters);
  WdfRequestGetParameters(request, &parameters);
  _URB_BULK_OR_INTERRUPT_TRANSFER& transfer =
      static_cast<PURB>(parameters.Parameters.Others.Arg1)->UrbBulkOrInterruptTransfer;
  PUCHAR buffer = QuorvXusbTransferBuffer(transfer.TransferBuffer, transfer.TransferBufferMDL);
  NTSTATUS status;
  if (buffer != nullptr && transfer.TransferBufferLength >= kPadReportLength) {
    RtlCopyMemory(buffer, pad->Report, kPadReportLength);
    transfer.TransferBufferLength = kPadReportLength;
    transfer.Hdr.Status = USBD_STATUS_SUCCESS;
    pad->DeliveredSequence = pad->ReportSequence;
    status = STATUS_SUCCESS;
  } else {
    // The report stays undelivered for the next transfer.
    transfer.Hdr.Status = USBD_STATUS_BUFFER_TOO_SMALL;
    status = STATUS_BUFFER_TOO_SMALL;
  }
  WdfSpinLockRelease(pad->Lock);
  WdfRequestComplete(request, status);
}
