// The host's control interface on the bus: plug a pad in, feed it reports, read back LED and rumble.
// The bus's default queue is sequential, so these never run alongside each other; handle cleanup
// (unplug) does, which is why the counters and the handle's serial are interlocked.

#include "driver.h"

#include "bus_control.tmh"

// The pad a handle owns, with the child-list iteration that keeps it alive held open until End.
struct QUORV_XUSB_PAD_LOOKUP {
  WDFCHILDLIST List;
  WDF_CHILD_LIST_ITERATOR Iterator;
  WDFDEVICE Pad;
};

// The handle's serial as it is now: cleanup may take it out at any time.
static ULONG QuorvXusbHandleSerial(QUORV_XUSB_FILE_CONTEXT* File) {
  return static_cast<ULONG>(InterlockedCompareExchange(&File->Serial, 0, 0));
}

static NTSTATUS QuorvXusbFindPad(WDFDEVICE Bus, QUORV_XUSB_FILE_CONTEXT* File,
                                 QUORV_XUSB_PAD_LOOKUP* Lookup) {
  const ULONG serial = QuorvXusbHandleSerial(File);
  if (serial == 0) return STATUS_INVALID_PARAMETER;
  Lookup->List = WdfFdoGetDefaultChildList(Bus);
  WDF_CHILD_LIST_ITERATOR_INIT(&Lookup->Iterator, WdfRetrievePresentChildren);
  WdfChildListBeginIteration(Lookup->List, &Lookup->Iterator);

  QUORV_XUSB_CHILD_DESCRIPTION description;
  WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER_INIT(&description.Header, sizeof(description));
  description.Serial = serial;
  WDF_CHILD_RETRIEVE_INFO info;
  WDF_CHILD_RETRIEVE_INFO_INIT(&info, &description.Header);
  Lookup->Pad = WdfChildListRetrievePdo(Lookup->List, &info);
  if (Lookup->Pad == nullptr) {
    WdfChildListEndIteration(Lookup->List, &Lookup->Iterator);
    return STATUS_NO_SUCH_DEVICE;
  }
  return STATUS_SUCCESS;
}

static VOID QuorvXusbEndLookup(QUORV_XUSB_PAD_LOOKUP* Lookup) {
  WdfChildListEndIteration(Lookup->List, &Lookup->Iterator);
}

static NTSTATUS QuorvXusbPlugIn(WDFDEVICE Bus, QUORV_XUSB_FILE_CONTEXT* File) {
  // Only cleanup changes the serial outside this sequential queue, and only to 0.
  if (QuorvXusbHandleSerial(File) != 0) return STATUS_DEVICE_BUSY;
  QUORV_XUSB_BUS_CONTEXT* bus = QuorvXusbGetBusContext(Bus);
  if (static_cast<ULONG>(InterlockedIncrement(&bus->PadCount)) > kMaximumPads) {
    InterlockedDecrement(&bus->PadCount);
    return STATUS_INSUFFICIENT_RESOURCES;
  }

  QUORV_XUSB_CHILD_DESCRIPTION description;
  WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER_INIT(&description.Header, sizeof(description));
  NTSTATUS status;
  do {
    // Serial 0 means "no pad" in a handle, so it is never handed out, also after the counter wraps.
    do {
      description.Serial = static_cast<ULONG>(InterlockedIncrement(&bus->SerialCounter));
    } while (description.Serial == 0);
    status = WdfChildListAddOrUpdateChildDescriptionAsPresent(WdfFdoGetDefaultChildList(Bus),
                                                              &description.Header, nullptr);
  } while (status == STATUS_OBJECT_NAME_EXISTS);

  if (!NT_SUCCESS(status)) {
    InterlockedDecrement(&bus->PadCount);
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_BUS, "%s: adding pad %u failed 0x%08X", __func__, description.Serial,
                status);
    return status;
  }
  InterlockedExchange(&File->Serial, static_cast<LONG>(description.Serial));
  // A cleanup that began meanwhile may have found no pad to unplug; then this pad goes out again here.
  if (InterlockedCompareExchange(&File->CleanedUp, 0, 0) != 0 && QuorvXusbUnplugHandlePad(Bus, File)) {
    return STATUS_DELETE_PENDING;
  }
  return STATUS_SUCCESS;
}

static NTSTATUS QuorvXusbReport(WDFDEVICE Bus, QUORV_XUSB_FILE_CONTEXT* File,
                                const QUORV_XUSB_REPORT_REQUEST* Request) {
  QUORV_XUSB_PAD_LOOKUP lookup;
  const NTSTATUS status = QuorvXusbFindPad(Bus, File, &lookup);
  if (!NT_SUCCESS(status)) return status;

  QUORV_XUSB_PDO_CONTEXT* pad = QuorvXusbGetPdoContext(lookup.Pad);
  BOOLEAN changed = FALSE;
  WdfSpinLockAcquire(pad->Lock);
  if (!RtlEqualMemory(pad->Report + 2, &Request->Report, sizeof(XUSB_REPORT))) {
    RtlCopyMemory(pad->Report + 2, &Request->Report, sizeof(XUSB_REPORT));
    ++pad->ReportSequence;
    changed = TRUE;
  }
  WdfSpinLockRelease(pad->Lock);
  if (changed) QuorvXusbDeliver(lookup.Pad);

  QuorvXusbEndLookup(&lookup);
  return STATUS_SUCCESS;
}

static NTSTATUS QuorvXusbGetState(WDFDEVICE Bus, QUORV_XUSB_FILE_CONTEXT* File, WDFREQUEST Request) {
  QUORV_XUSB_STATE* state = nullptr;
  NTSTATUS status = WdfRequestRetrieveOutputBuffer(Request, sizeof(QUORV_XUSB_STATE),
                                                   reinterpret_cast<PVOID*>(&state), nullptr);
  if (!NT_SUCCESS(status)) return status;
  QUORV_XUSB_PAD_LOOKUP lookup;
  status = QuorvXusbFindPad(Bus, File, &lookup);
  if (!NT_SUCCESS(status)) return status;

  QUORV_XUSB_PDO_CONTEXT* pad = QuorvXusbGetPdoContext(lookup.Pad);
  WdfSpinLockAcquire(pad->Lock);
  RtlZeroMemory(state, sizeof(QUORV_XUSB_STATE));
  state->Version = QUORV_XUSB_VERSION;
  state->Size = sizeof(QUORV_XUSB_STATE);
  state->LedSlot = pad->LedSlot < 0 ? -1 : pad->LedSlot;
  state->OutputSequence = pad->OutputSequence;
  state->LargeMotor = pad->LargeMotor;
  state->SmallMotor = pad->SmallMotor;
  WdfSpinLockRelease(pad->Lock);

  QuorvXusbEndLookup(&lookup);
  return STATUS_SUCCESS;
}

static ULONG QuorvXusbRequiredInputSize(ULONG IoControlCode) {
  switch (IoControlCode) {
    case IOCTL_QUORV_XUSB_PLUGIN:
    case IOCTL_QUORV_XUSB_GET_STATE:
      return sizeof(QUORV_XUSB_HEADER);
    case IOCTL_QUORV_XUSB_REPORT:
      return sizeof(QUORV_XUSB_REPORT_REQUEST);
    default:
      return 0;
  }
}

static NTSTATUS QuorvXusbDispatch(WDFQUEUE Queue, WDFREQUEST Request, ULONG IoControlCode) {
  WDFFILEOBJECT fileObject = WdfRequestGetFileObject(Request);
  if (fileObject == nullptr) return STATUS_INVALID_HANDLE;
  const ULONG required = QuorvXusbRequiredInputSize(IoControlCode);
  if (required == 0) return STATUS_INVALID_DEVICE_REQUEST;

  QUORV_XUSB_HEADER* header = nullptr;
  NTSTATUS status =
      WdfRequestRetrieveInputBuffer(Request, required, reinterpret_cast<PVOID*>(&header), nullptr);
  if (!NT_SUCCESS(status)) return status;
  // A longer buffer is accepted and only its first bytes read; the size field must name the exact
  // structure so that a caller built against another layout is refused rather than misread.
  if (header->Size != required) return STATUS_INFO_LENGTH_MISMATCH;
  if (header->Version != QUORV_XUSB_VERSION) return STATUS_REVISION_MISMATCH;

  WDFDEVICE bus = WdfIoQueueGetDevice(Queue);
  QUORV_XUSB_FILE_CONTEXT* file = QuorvXusbGetFileContext(fileObject);
  switch (IoControlCode) {
    case IOCTL_QUORV_XUSB_PLUGIN:
      return QuorvXusbPlugIn(bus, file);
    case IOCTL_QUORV_XUSB_REPORT:
      return QuorvXusbReport(bus, file, reinterpret_cast<const QUORV_XUSB_REPORT_REQUEST*>(header));
    default:
      return QuorvXusbGetState(bus, file, Request);
  }
}

VOID QuorvXusbEvtBusDeviceControl(WDFQUEUE Queue, WDFREQUEST Request, size_t OutputBufferLength,
                                  size_t InputBufferLength, ULONG IoControlCode) {
  UNREFERENCED_PARAMETER(OutputBufferLength);
  UNREFERENCED_PARAMETER(InputBufferLength);
  const NTSTATUS status = QuorvXusbDispatch(Queue, Request, IoControlCode);
  const ULONG_PTR information =
      NT_SUCCESS(status) && IoControlCode == IOCTL_QUORV_XUSB_GET_STATE ? sizeof(QUORV_XUSB_STATE) : 0;
  WdfRequestCompleteWithInformation(Request, status, information);
}
