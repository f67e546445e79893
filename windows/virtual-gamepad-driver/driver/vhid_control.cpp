// The control device's I/O controls and writes: each request is checked and answered in one place.

#include "driver.h"

#include "vhid_control.tmh"

// One of the host's calls on its handle; Information receives a write's byte count.
using QUORV_HID_HOST_CALL = NTSTATUS(FILE_CONTEXT* File, WDFREQUEST Request, ULONG IoControlCode,
                                     size_t* Information);

// Runs a host call under the handle's run-down protection, so that closing the handle waits for it before
// deleting the device. A call that overlaps the close, after the run-down began, finds the device going.
static NTSTATUS QuorvHidRunHostCall(WDFREQUEST Request, QUORV_HID_HOST_CALL* Call, ULONG IoControlCode,
                                    size_t* Information) {
  WDFFILEOBJECT fileObject = WdfRequestGetFileObject(Request);
  if (fileObject == nullptr) return STATUS_INVALID_HANDLE;
  FILE_CONTEXT* file = QuorvHidGetFileContext(fileObject);
  if (!ExAcquireRundownProtection(&file->HostCalls)) return STATUS_INVALID_DEVICE_STATE;
  const NTSTATUS status = Call(file, Request, IoControlCode, Information);
  ExReleaseRundownProtection(&file->HostCalls);
  return status;
}

static NTSTATUS QuorvHidDispatch(FILE_CONTEXT* File, WDFREQUEST Request, ULONG IoControlCode,
                                 size_t* Information) {
  UNREFERENCED_PARAMETER(Information);
  switch (IoControlCode) {
    case IOCTL_QUORV_HID_CONFIGURE:
      return QuorvHidConfigure(File, Request);
    case IOCTL_QUORV_HID_SET_REPORT_DESCRIPTOR:
      return QuorvHidSetReportDescriptor(File, Request);
    case IOCTL_QUORV_HID_CREATE:
      return QuorvHidCreate(File);
    case IOCTL_QUORV_HID_START:
      return QuorvHidStart(File);
    case IOCTL_QUORV_HID_GET_OPERATION:
      return QuorvHidGetOperation(File, Request);
    case IOCTL_QUORV_HID_COMPLETE_OPERATION:
      return QuorvHidCompleteOperation(File, Request);
    case IOCTL_QUORV_HID_COMPLETE_OPERATION_DATA:
      return QuorvHidCompleteOperationData(File, Request);
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

VOID QuorvHidEvtDeviceControl(WDFQUEUE Queue, WDFREQUEST Request, size_t OutputBufferLength,
                              size_t InputBufferLength, ULONG IoControlCode) {
  UNREFERENCED_PARAMETER(Queue);
  UNREFERENCED_PARAMETER(OutputBufferLength);
  UNREFERENCED_PARAMETER(InputBufferLength);
  const NTSTATUS status = QuorvHidRunHostCall(Request, QuorvHidDispatch, IoControlCode, nullptr);
  // Pending: the request went on to the operation-request queue or was answered with an operation.
  if (status != STATUS_PENDING) WdfRequestComplete(Request, status);
}

static NTSTATUS QuorvHidWrite(FILE_CONTEXT* File, WDFREQUEST Request, ULONG IoControlCode, size_t* Written) {
  UNREFERENCED_PARAMETER(IoControlCode);
  // Also before VhfStart succeeded: VHF takes no report for a device it has not started.
  if (QuorvHidCurrentVhf(File, TRUE) == nullptr) return STATUS_INVALID_DEVICE_STATE;
  PVOID input = nullptr;
  size_t length = 0;
  NTSTATUS status = WdfRequestRetrieveInputBuffer(Request, 1, &input, &length);
  if (!NT_SUCCESS(status)) return status;
  // A transfer packet's length is 32 bits.
  if (length > 0xFFFFFFFFull) return STATUS_INVALID_PARAMETER;
  status = QuorvHidSubmitInputReport(File, TRUE, input, static_cast<ULONG>(length));
  if (NT_SUCCESS(status)) *Written = length;
  return status;
}

VOID QuorvHidEvtWrite(WDFQUEUE Queue, WDFREQUEST Request, size_t Length) {
  UNREFERENCED_PARAMETER(Queue);
  UNREFERENCED_PARAMETER(Length);
  size_t written = 0;
  const NTSTATUS status = QuorvHidRunHostCall(Request, QuorvHidWrite, 0, &written);
  WdfRequestCompleteWithInformation(Request, status, NT_SUCCESS(status) ? written : 0);
}
