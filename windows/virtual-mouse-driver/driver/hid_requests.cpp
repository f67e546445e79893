// The HID class driver's I/O controls, answered from the device context's constant tables. Nothing here
// changes shared state, so the parallel queue needs no lock.

#include "driver.h"

NTSTATUS QuorvMouseAnswer(WDFREQUEST Request, const VOID* Data, size_t Length) {
  if (Length == 0) return STATUS_INVALID_PARAMETER;
  PVOID buffer = nullptr;
  NTSTATUS status = WdfRequestRetrieveOutputBuffer(Request, Length, &buffer, nullptr);
  // The class driver sized its buffer from what we reported; a shorter one gets nothing at all.
  if (status == STATUS_BUFFER_TOO_SMALL) return STATUS_INVALID_BUFFER_SIZE;
  if (!NT_SUCCESS(status)) return status;
  RtlCopyMemory(buffer, Data, Length);
  WdfRequestSetInformation(Request, Length);
  return STATUS_SUCCESS;
}

// The input's low 16 bits are the string ID; its high 16 bits, the language, do not matter: the
// strings exist in one language only.
static NTSTATUS QuorvMouseGetString(WDFREQUEST Request) {
  static const WCHAR manufacturer[] = TEXT("Quorv");
  static const WCHAR product[] = TEXT("Quorv Virtual Mouse");
  static const WCHAR serialNumber[] = TEXT("Quorv-virtual-mouse-0001");

  PVOID input = nullptr;
  NTSTATUS status = WdfRequestRetrieveInputBuffer(Request, sizeof(ULONG), &input, nullptr);
  if (status == STATUS_BUFFER_TOO_SMALL) return STATUS_INVALID_BUFFER_SIZE;
  if (!NT_SUCCESS(status)) return status;
  ULONG stringRequest;
  RtlCopyMemory(&stringRequest, input, sizeof(stringRequest));
  switch (static_cast<USHORT>(stringRequest & 0xFFFF)) {
    case HID_STRING_ID_IMANUFACTURER:
      return QuorvMouseAnswer(Request, manufacturer, sizeof(manufacturer));
    case HID_STRING_ID_IPRODUCT:
      return QuorvMouseAnswer(Request, product, sizeof(product));
    case HID_STRING_ID_ISERIALNUMBER:
      return QuorvMouseAnswer(Request, serialNumber, sizeof(serialNumber));
    default:
      return STATUS_INVALID_PARAMETER;
  }
}

VOID QuorvMouseEvtIoDeviceControl(WDFQUEUE Queue, WDFREQUEST Request, size_t OutputBufferLength,
                                  size_t InputBufferLength, ULONG IoControlCode) {
  UNREFERENCED_PARAMETER(OutputBufferLength);
  UNREFERENCED_PARAMETER(InputBufferLength);
  QUORV_MOUSE_DEVICE_CONTEXT* deviceContext = QuorvMouseGetQueueContext(Queue)->DeviceContext;
  NTSTATUS status;
  switch (IoControlCode) {
    case IOCTL_HID_GET_DEVICE_DESCRIPTOR:
      status = QuorvMouseAnswer(Request, &deviceContext->HidDescriptor, deviceContext->HidDescriptor.bLength);
      break;
    case IOCTL_HID_GET_REPORT_DESCRIPTOR:
      status = QuorvMouseAnswer(Request, deviceContext->ReportDescriptor,
                                deviceContext->HidDescriptor.DescriptorList[0].wReportLength);
      break;
    case IOCTL_HID_READ_REPORT:
      // The mouse has no input of its own: reads wait in the manual queue until the framework cancels them.
      status = WdfRequestForwardToIoQueue(Request, deviceContext->ReadQueue);
      if (NT_SUCCESS(status)) return;
      break;
    case IOCTL_HID_GET_STRING:
      status = QuorvMouseGetString(Request);
      break;
    case IOCTL_HID_GET_DEVICE_ATTRIBUTES:
      status = QuorvMouseAnswer(Request, &deviceContext->DeviceAttributes,
                                sizeof(deviceContext->DeviceAttributes));
      break;
    case IOCTL_UMDF_HID_GET_INPUT_REPORT:
      // Whatever report ID was asked for: the mouse has one report, and it is always at rest.
      status = QuorvMouseAnswer(Request, kQuorvMouseIdleInputReport, sizeof(kQuorvMouseIdleInputReport));
      break;
    case IOCTL_HID_ACTIVATE_DEVICE:
    case IOCTL_HID_DEACTIVATE_DEVICE:
    case IOCTL_HID_SEND_IDLE_NOTIFICATION_REQUEST:
      status = STATUS_SUCCESS;
      break;
    default:
      status = STATUS_NOT_IMPLEMENTED;
      break;
  }
  WdfRequestComplete(Request, status);
}
