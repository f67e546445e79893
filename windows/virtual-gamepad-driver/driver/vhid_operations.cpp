// HID operations on their way to the host: VHF's callbacks queue them on the handle, the host's
// get-operation requests take them oldest first (an inverted call), and the host's completions answer
// them towards Windows.

#include "driver.h"

#include "vhid_operations.tmh"

namespace {

ULONG DeclaredSize(const FILE_CONTEXT* File, ULONG Type, UCHAR ReportId) {
  const QUORV_HID_REPORT_SIZES& sizes = File->ReportSizes[ReportId];
  switch (Type) {
    case QUORV_HID_OPERATION_GET_FEATURE:
    case QUORV_HID_OPERATION_SET_FEATURE:
      return sizes.Feature;
    case QUORV_HID_OPERATION_WRITE_REPORT:
      return sizes.Output;
    default:
      return sizes.Input;
  }
}

VOID FinishVhfOperation(VHFOPERATIONHANDLE VhfOperation, NTSTATUS Status) {
  if (VhfOperation != nullptr) VhfAsyncOperationComplete(VhfOperation, Status);
}

// Windows' report buffers start with the report ID byte when reports are numbered; a packet one byte
// short of the declared size left it out, and the host gets it back in front of the data.
BOOLEAN InsertsReportId(const FILE_CONTEXT* File, const OPERATION_CONTEXT* Operation) {
  if (Operation->Type != QUORV_HID_OPERATION_SET_FEATURE &&
      Operation->Type != QUORV_HID_OPERATION_WRITE_REPORT) {
    return FALSE;
  }
  if (!File->ReportIdsUsed || Operation->Packet.reportId == 0) return FALSE;
  const ULONGLONG declared = DeclaredSize(File, Operation->Type, Operation->Packet.reportId);
  return static_cast<ULONGLONG>(Operation->Packet.reportBufferLen) + 1 == declared;
}

BOOLEAN CarriesPayload(const OPERATION_CONTEXT* Operation) {
  return Operation->Type == QUORV_HID_OPERATION_SET_FEATURE ||
         Operation->Type == QUORV_HID_OPERATION_WRITE_REPORT;
}

// Writes the message for the operation into the request's output; the byte count on success.
NTSTATUS WriteMessage(const FILE_CONTEXT* File, const OPERATION_CONTEXT* Operation, WDFREQUEST Request,
                      ULONG* Written) {
  WDFMEMORY output = nullptr;
  NTSTATUS status = WdfRequestRetrieveOutputMemory(Request, &output);
  if (!NT_SUCCESS(status)) return status;
  const BOOLEAN inserted = InsertsReportId(File, Operation);
  const ULONG payload =
      CarriesPayload(Operation) ? Operation->Packet.reportBufferLen + (inserted ? 1 : 0) : 0;
  size_t capacity = 0;
  WdfMemoryGetBuffer(output, &capacity);
  if (capacity < static_cast<size_t>(QUORV_HID_OPERATION_FIXED_SIZE) + payload)
    return STATUS_BUFFER_TOO_SMALL;

  UCHAR header[QUORV_HID_OPERATION_FIXED_SIZE];
  RtlZeroMemory(header, sizeof(header));
  QUORV_HID_OPERATION fields;
  fields.Type = Operation->Type;
  fields.Id = Operation->Id;
  fields.ReportId = Operation->Packet.reportId;
  fields.Length = Operation->Packet.reportBufferLen + (inserted ? 1 : 0);
  RtlCopyMemory(header, &fields, sizeof(fields));
  if (inserted) header[sizeof(QUORV_HID_OPERATION)] = Operation->Packet.reportId;
  status = WdfMemoryCopyFromBuffer(output, 0, header, sizeof(header));
  if (!NT_SUCCESS(status)) return status;

  if (CarriesPayload(Operation) && Operation->Packet.reportBufferLen != 0) {
    const size_t dataOffset = sizeof(QUORV_HID_OPERATION) + (inserted ? 1 : 0);
    status = WdfMemoryCopyFromBuffer(output, dataOffset, Operation->Packet.reportBuffer,
                                     Operation->Packet.reportBufferLen);
    if (!NT_SUCCESS(status)) return status;
  }
  if (payload != 0) {
    // The message is one byte longer than header and payload; that byte goes out as 0.
    UCHAR zero = 0;
    status = WdfMemoryCopyFromBuffer(output, sizeof(QUORV_HID_OPERATION) + payload, &zero, 1);
    if (!NT_SUCCESS(status)) return status;
  }
  *Written = QUORV_HID_OPERATION_FIXED_SIZE + payload;
  return STATUS_SUCCESS;
}

// Hands the oldest queued operation to a get-operation request and completes the request, with the
// message or with the failure (the operation then stays queued). FALSE when nothing is queued; the
// request is then still the caller's.
BOOLEAN HandOver(FILE_CONTEXT* File, WDFREQUEST Request) {
  WdfSpinLockAcquire(File->Lock);
  WDFOBJECT operation = WdfCollectionGetFirstItem(File->QueuedOperations);
  if (operation == nullptr) {
    WdfSpinLockRelease(File->Lock);
    return FALSE;
  }
  ULONG written = 0;
  NTSTATUS status = WriteMessage(File, QuorvHidGetOperationContext(operation), Request, &written);
  if (NT_SUCCESS(status)) status = WdfCollectionAdd(File->DeliveredOperations, operation);
  if (NT_SUCCESS(status)) WdfCollectionRemove(File->QueuedOperations, operation);
  WdfSpinLockRelease(File->Lock);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_WARNING, TRACE_HID, "%s: operation not handed over 0x%08X", __func__, status);
    written = 0;
  }
  WdfRequestCompleteWithInformation(Request, status, written);
  return TRUE;
}

// Serves the first get-operation request of the handle that waits in the shared queue, if any.
VOID ServeWaitingRequest(FILE_CONTEXT* File) {
  WDFREQUEST request = nullptr;
  if (!NT_SUCCESS(WdfIoQueueRetrieveRequestByFileObject(File->DeviceContext->OperationRequestQueue,
                                                        File->Handle, &request))) {
    return;
  }
  if (HandOver(File, request)) return;
  const NTSTATUS status = WdfRequestRequeue(request);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_HID, "%s: requeue failed 0x%08X", __func__, status);
    WdfRequestComplete(request, status);
  }
}

// Takes the delivered operation with this id out of the handle; null when the host was given none.
WDFOBJECT TakeDelivered(FILE_CONTEXT* File, ULONG Id) {
  WDFOBJECT found = nullptr;
  WdfSpinLockAcquire(File->Lock);
  const ULONG count = WdfCollectionGetCount(File->DeliveredOperations);
  for (ULONG index = 0; index < count; ++index) {
    WDFOBJECT operation = WdfCollectionGetItem(File->DeliveredOperations, index);
    if (QuorvHidGetOperationContext(operation)->Id == Id) {
      found = operation;
      WdfCollectionRemoveItem(File->DeliveredOperations, index);
      break;
    }
  }
  WdfSpinLockRelease(File->Lock);
  return found;
}

// The answer to a ready notification: the next input report, none, or (failed) a request to ask again.
NTSTATUS AnswerReadyNotification(FILE_CONTEXT* File, NTSTATUS Status, PVOID Data, ULONG Length) {
  if (!NT_SUCCESS(Status)) {
    QuorvHidQueueOperation(File, QUORV_HID_OPERATION_GET_INPUT_REPORT, nullptr, nullptr);
    return STATUS_SUCCESS;
  }
  if (Length == 0) return STATUS_SUCCESS;
  // VHF asked for this report, so it started the device, even if VhfStart has not returned yet.
  return QuorvHidSubmitInputReport(File, FALSE, Data, Length);
}

BOOLEAN AsksForData(const OPERATION_CONTEXT* Operation) {
  return Operation->Type == QUORV_HID_OPERATION_GET_FEATURE ||
         Operation->Type == QUORV_HID_OPERATION_GET_INPUT_REPORT;
}

}  // namespace

VHFHANDLE QuorvHidCurrentVhf(FILE_CONTEXT* File, BOOLEAN RequireStarted) {
  WdfSpinLockAcquire(File->Lock);
  const VHFHANDLE vhf = RequireStarted && !File->Started ? nullptr : File->VhfHandle;
  WdfSpinLockRelease(File->Lock);
  return vhf;
}

NTSTATUS QuorvHidSubmitInputReport(FILE_CONTEXT* File, BOOLEAN RequireStarted, PVOID Data, ULONG Length) {
  // The host's calls hold the handle's run-down, so the device outlives this call once read.
  const VHFHANDLE vhf = QuorvHidCurrentVhf(File, RequireStarted);
  if (vhf == nullptr) return STATUS_INVALID_DEVICE_STATE;
  HID_XFER_PACKET packet;
  packet.reportBuffer = static_cast<PUCHAR>(Data);
  packet.reportBufferLen = Length;
  packet.reportId = File->ReportIdsUsed ? packet.reportBuffer[0] : 0;
  return VhfReadReportSubmit(vhf, &packet);
}

VOID QuorvHidQueueOperation(FILE_CONTEXT* File, ULONG Type, VHFOPERATIONHANDLE VhfOperation,
                            const HID_XFER_PACKET* Packet) {
  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, OPERATION_CONTEXT);
  attributes.ParentObject = File->Handle;
  WDFOBJECT operation = nullptr;
  NTSTATUS status = WdfObjectCreate(&attributes, &operation);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_HID, "%s: operation object failed 0x%08X", __func__, status);
    FinishVhfOperation(VhfOperation, STATUS_UNSUCCESSFUL);
    return;
  }
  OPERATION_CONTEXT* context = QuorvHidGetOperationContext(operation);
  context->Type = Type;
  context->VhfOperation = VhfOperation;
  if (Packet != nullptr) {
    context->Id =
        static_cast<ULONG>(InterlockedIncrement(&File->OperationSequence)) | QUORV_HID_OPERATION_ID_FLAG;
    context->Packet = *Packet;
    const ULONG declared = DeclaredSize(File, Type, Packet->reportId);
    if (declared == 0) {
      TraceEvents(TRACE_LEVEL_WARNING, TRACE_HID, "%s: type %u for undeclared report %u", __func__, Type,
                  Packet->reportId);
      FinishVhfOperation(VhfOperation, STATUS_UNSUCCESSFUL);
      WdfObjectDelete(operation);
      return;
    }
    if (context->Packet.reportBufferLen > declared) context->Packet.reportBufferLen = declared;
  } else {
    context->Id = 0;
  }

  WdfSpinLockAcquire(File->Lock);
  if (File->VhfHandle == nullptr) {
    status = STATUS_TOO_LATE;
  } else {
    status = WdfCollectionAdd(File->QueuedOperations, operation);
  }
  WdfSpinLockRelease(File->Lock);
  if (!NT_SUCCESS(status)) {
    FinishVhfOperation(VhfOperation, status);
    WdfObjectDelete(operation);
    return;
  }
  ServeWaitingRequest(File);
}

NTSTATUS QuorvHidGetOperation(FILE_CONTEXT* File, WDFREQUEST Request) {
  if (QuorvHidCurrentVhf(File, FALSE) == nullptr) return STATUS_INVALID_DEVICE_STATE;
  if (HandOver(File, Request)) return STATUS_PENDING;
  const NTSTATUS status = WdfRequestForwardToIoQueue(Request, File->DeviceContext->OperationRequestQueue);
  if (!NT_SUCCESS(status)) return status;
  // An operation queued between the hand-over above and the forward found no request waiting; without
  // this it would wait for the host's next request.
  ServeWaitingRequest(File);
  return STATUS_PENDING;
}

NTSTATUS QuorvHidCompleteOperation(FILE_CONTEXT* File, WDFREQUEST Request) {
  if (QuorvHidCurrentVhf(File, FALSE) == nullptr) return STATUS_INVALID_DEVICE_STATE;
  PVOID input = nullptr;
  NTSTATUS status = WdfRequestRetrieveInputBuffer(Request, sizeof(QUORV_HID_COMPLETION), &input, nullptr);
  if (!NT_SUCCESS(status)) return status;
  const auto* completion = static_cast<const QUORV_HID_COMPLETION*>(input);
  WDFOBJECT operation = TakeDelivered(File, completion->Id);
  if (operation == nullptr) return STATUS_NOT_FOUND;
  const OPERATION_CONTEXT* context = QuorvHidGetOperationContext(operation);
  // A ready notification answered without data: nothing to submit, or (failed) ask again.
  status = context->VhfOperation == nullptr
               ? AnswerReadyNotification(File, completion->Status, nullptr, 0)
               : VhfAsyncOperationComplete(context->VhfOperation, completion->Status);
  WdfObjectDelete(operation);
  return status;
}

NTSTATUS QuorvHidCompleteOperationData(FILE_CONTEXT* File, WDFREQUEST Request) {
  if (QuorvHidCurrentVhf(File, FALSE) == nullptr) return STATUS_INVALID_DEVICE_STATE;
  PVOID input = nullptr;
  size_t length = 0;
  NTSTATUS status =
      WdfRequestRetrieveInputBuffer(Request, sizeof(QUORV_HID_COMPLETION_DATA), &input, &length);
  if (!NT_SUCCESS(status)) return status;
  const auto* completion = static_cast<const QUORV_HID_COMPLETION_DATA*>(input);
  if (static_cast<ULONGLONG>(sizeof(QUORV_HID_COMPLETION_DATA)) + completion->Length > length) {
    return STATUS_BUFFER_TOO_SMALL;
  }
  UCHAR* data = static_cast<UCHAR*>(input) + sizeof(QUORV_HID_COMPLETION_DATA);
  WDFOBJECT operation = TakeDelivered(File, completion->Id);
  if (operation == nullptr) return STATUS_NOT_FOUND;
  OPERATION_CONTEXT* context = QuorvHidGetOperationContext(operation);
  if (completion->Id == 0) {
    status = AnswerReadyNotification(File, completion->Status, data, completion->Length);
  } else {
    // Only a get operation's buffer waits for the host's bytes; a set-feature or output report's buffer
    // is Windows' caller's data, which the answer must leave alone.
    if (NT_SUCCESS(completion->Status) && AsksForData(context)) {
      const ULONG room = context->Packet.reportBufferLen;
      const ULONG copied = completion->Length < room ? completion->Length : room;
      RtlCopyMemory(context->Packet.reportBuffer, data, copied);
      if (copied < room) RtlZeroMemory(context->Packet.reportBuffer + copied, room - copied);
    }
    status = VhfAsyncOperationComplete(context->VhfOperation, completion->Status);
  }
  WdfObjectDelete(operation);
  return status;
}

VOID QuorvHidEvtGetFeature(PVOID VhfClientContext, VHFOPERATIONHANDLE VhfOperationHandle,
                           PVOID VhfOperationContext, PHID_XFER_PACKET HidTransferPacket) {
  UNREFERENCED_PARAMETER(VhfOperationContext);
  QuorvHidQueueOperation(static_cast<FILE_CONTEXT*>(VhfClientContext), QUORV_HID_OPERATION_GET_FEATURE,
                         VhfOperationHandle, HidTransferPacket);
}

VOID QuorvHidEvtSetFeature(PVOID VhfClientContext, VHFOPERATIONHANDLE VhfOperationHandle,
                           PVOID VhfOperationContext, PHID_XFER_PACKET HidTransferPacket) {
  UNREFERENCED_PARAMETER(VhfOperationContext);
  QuorvHidQueueOperation(static_cast<FILE_CONTEXT*>(VhfClientContext), QUORV_HID_OPERATION_SET_FEATURE,
                         VhfOperationHandle, HidTransferPacket);
}

VOID QuorvHidEvtWriteReport(PVOID VhfClientContext, VHFOPERATIONHANDLE VhfOperationHandle,
                            PVOID VhfOperationContext, PHID_XFER_PACKET HidTransferPacket) {
  UNREFERENCED_PARAMETER(VhfOperationContext);
  QuorvHidQueueOperation(static_cast<FILE_CONTEXT*>(VhfClientContext), QUORV_HID_OPERATION_WRITE_REPORT,
                         VhfOperationHandle, HidTransferPacket);
}

VOID QuorvHidEvtGetInputReport(PVOID VhfClientContext, VHFOPERATIONHANDLE VhfOperationHandle,
                               PVOID VhfOperationContext, PHID_XFER_PACKET HidTransferPacket) {
  UNREFERENCED_PARAMETER(VhfOperationContext);
  QuorvHidQueueOperation(static_cast<FILE_CONTEXT*>(VhfClientContext), QUORV_HID_OPERATION_GET_INPUT_REPORT,
                         VhfOperationHandle, HidTransferPacket);
}

VOID QuorvHidEvtReadyForNextReadReport(PVOID VhfClientContext) {
  QuorvHidQueueOperation(static_cast<FILE_CONTEXT*>(VhfClientContext), QUORV_HID_OPERATION_GET_INPUT_REPORT,
                         nullptr, nullptr);
}
