// What a pad answers to the driver above it: the USB internal I/O controls and the URBs of a wired
// controller's start-up, configuration and transfers.

#include "driver.h"
#include "pad_transfer_buffer.h"
#include "usb_identity.h"

#include "pad_urb.tmh"

inline constexpr ULONG kInterfaceRecordHeaderLength = FIELD_OFFSET(USBD_INTERFACE_INFORMATION, Pipes);
inline constexpr ULONG kPipeRecordLength = sizeof(USBD_PIPE_INFORMATION);
static_assert(kInterfaceRecordHeaderLength == 24 && kPipeRecordLength == 24);

// Fills one interface record of a selection URB at Offset bytes from its start. The record must lie
// within the URB's stated length and have room for the pipes this interface reports.
static NTSTATUS QuorvXusbFillInterface(PURB Urb, ULONG Offset, const PAD_INTERFACE& Interface) {
  const ULONG urbLength = Urb->UrbHeader.Length;
  const ULONG needed = kInterfaceRecordHeaderLength + kPipeRecordLength * Interface.PipeCount;
  if (Offset > urbLength || urbLength - Offset < needed) return STATUS_INVALID_PARAMETER;
  auto* record = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(reinterpret_cast<PUCHAR>(Urb) + Offset);
  if (record->Length < needed || record->NumberOfPipes < Interface.PipeCount) return STATUS_INVALID_PARAMETER;

  record->InterfaceNumber = Interface.InterfaceNumber;
  record->Class = 0xFF;
  record->SubClass = Interface.SubClass;
  record->Protocol = Interface.Protocol;
  record->InterfaceHandle = reinterpret_cast<USBD_INTERFACE_HANDLE>(kInterfaceHandle);
  for (ULONG i = 0; i < Interface.PipeCount; ++i) {
    USBD_PIPE_INFORMATION& pipe = record->Pipes[i];
    pipe.MaximumPacketSize = 32;
    pipe.EndpointAddress = Interface.Pipes[i].EndpointAddress;
    pipe.Interval = Interface.Pipes[i].Interval;
    pipe.PipeType = UsbdPipeTypeInterrupt;
    pipe.PipeHandle =
        reinterpret_cast<USBD_PIPE_HANDLE>(kPipeHandleBase | Interface.Pipes[i].EndpointAddress);
    pipe.MaximumTransferSize = 0x400000;
    pipe.PipeFlags = 0;
  }
  return STATUS_SUCCESS;
}

static NTSTATUS QuorvXusbSelectConfiguration(PURB Urb) {
  // Without a configuration descriptor the class driver is unconfiguring the device.
  if (Urb->UrbSelectConfiguration.ConfigurationDescriptor == nullptr) return STATUS_SUCCESS;
  ULONG offset = FIELD_OFFSET(_URB_SELECT_CONFIGURATION, Interface);
  for (const PAD_INTERFACE& padInterface : kPadInterfaces) {
    const NTSTATUS status = QuorvXusbFillInterface(Urb, offset, padInterface);
    if (!NT_SUCCESS(status)) return status;
    // The record's own length says where the next begins; it was checked to cover its pipes.
    offset += reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(reinterpret_cast<PUCHAR>(Urb) + offset)->Length;
  }
  return STATUS_SUCCESS;
}

static NTSTATUS QuorvXusbSelectInterface(PURB Urb) {
  const UCHAR number = Urb->UrbSelectInterface.Interface.InterfaceNumber;
  if (number != 1 && number != 2) return STATUS_INVALID_PARAMETER;
  return QuorvXusbFillInterface(Urb, FIELD_OFFSET(_URB_SELECT_INTERFACE, Interface), kPadInterfaces[number]);
}

static NTSTATUS QuorvXusbAbortPipe(WDFDEVICE Pad) {
  QUORV_XUSB_PDO_CONTEXT* context = QuorvXusbGetPdoContext(Pad);
  // The parked transfers end cancelled; the queues then take new transfers again, so a class driver
  // that resets its pipes after an abort finds the pad working. The purge does not wait: a request
  // handler must not block on the framework.
  WdfIoQueuePurge(context->InputRequestQueue, WDF_NO_EVENT_CALLBACK, WDF_NO_CONTEXT);
  WdfIoQueuePurge(context->ParkingQueue, WDF_NO_EVENT_CALLBACK, WDF_NO_CONTEXT);
  WdfIoQueueStart(context->InputRequestQueue);
  WdfIoQueueStart(context->ParkingQueue);
  return STATUS_SUCCESS;
}

static NTSTATUS QuorvXusbControlTransfer(PURB Urb, BOOLEAN* UrbStatusSet) {
  _URB_CONTROL_TRANSFER& transfer = Urb->UrbControlTransfer;
  switch (transfer.SetupPacket[6]) {
    case 8:
    case 20:
      Urb->UrbHeader.Status = USBD_STATUS_STALL_PID;
      *UrbStatusSet = TRUE;
      return STATUS_UNSUCCESSFUL;
    case 4: {
      PUCHAR buffer = QuorvXusbTransferBuffer(transfer.TransferBuffer, transfer.TransferBufferMDL);
      if (buffer == nullptr) return STATUS_INVALID_USER_BUFFER;
      if (transfer.TransferBufferLength < kVendorAnswerLength) return STATUS_BUFFER_TOO_SMALL;
      RtlCopyMemory(buffer, kVendorAnswer, kVendorAnswerLength);
      transfer.TransferBufferLength = kVendorAnswerLength;
      return STATUS_SUCCESS;
    }
    default:
      return STATUS_SUCCESS;
  }
}

static NTSTATUS QuorvXusbBulkOrInterruptTransfer(WDFDEVICE Pad, WDFREQUEST Request, PURB Urb) {
  _URB_BULK_OR_INTERRUPT_TRANSFER& transfer = Urb->UrbBulkOrInterruptTransfer;
  PUCHAR buffer = QuorvXusbTransferBuffer(transfer.TransferBuffer, transfer.TransferBufferMDL);
  if (buffer == nullptr) return STATUS_INVALID_USER_BUFFER;
  if ((transfer.TransferFlags & USBD_TRANSFER_DIRECTION_IN) == 0)
    return QuorvXusbInterruptOut(Pad, Urb, buffer);
  return QuorvXusbInterruptIn(Pad, Request, Urb, buffer);
}

static NTSTATUS QuorvXusbGetDescriptor(PURB Urb) {
  _URB_CONTROL_DESCRIPTOR_REQUEST& request = Urb->UrbControlDescriptorRequest;
  PUCHAR buffer = QuorvXusbTransferBuffer(request.TransferBuffer, request.TransferBufferMDL);
  if (buffer == nullptr) return STATUS_INVALID_USER_BUFFER;
  const UCHAR* descriptor = nullptr;
  ULONG length = 0;
  switch (request.DescriptorType) {
    case USB_DEVICE_DESCRIPTOR_TYPE:
      descriptor = kDeviceDescriptor;
      length = kDeviceDescriptorLength;
      break;
    case USB_CONFIGURATION_DESCRIPTOR_TYPE:
      descriptor = kConfigurationDescriptor;
      length = kConfigurationDescriptorLength;
      break;
    default:
      return STATUS_NOT_SUPPORTED;
  }
  if (request.TransferBufferLength < length) length = request.TransferBufferLength;
  RtlCopyMemory(buffer, descriptor, length);
  request.TransferBufferLength = length;
  return STATUS_SUCCESS;
}

static NTSTATUS QuorvXusbDispatchUrb(WDFDEVICE Pad, WDFREQUEST Request, PURB Urb, BOOLEAN* UrbStatusSet) {
  switch (Urb->UrbHeader.Function) {
    case URB_FUNCTION_SELECT_CONFIGURATION:
      return QuorvXusbSelectConfiguration(Urb);
    case URB_FUNCTION_SELECT_INTERFACE:
      return QuorvXusbSelectInterface(Urb);
    case URB_FUNCTION_ABORT_PIPE:
      return QuorvXusbAbortPipe(Pad);
    case URB_FUNCTION_CONTROL_TRANSFER:
      return QuorvXusbControlTransfer(Urb, UrbStatusSet);
    case URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER:
      return QuorvXusbBulkOrInterruptTransfer(Pad, Request, Urb);
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE:
      return QuorvXusbGetDescriptor(Urb);
    case URB_FUNCTION_GET_STATUS_FROM_DEVICE:
    case URB_FUNCTION_GET_STATUS_FROM_INTERFACE:
    case URB_FUNCTION_GET_STATUS_FROM_ENDPOINT:
      return STATUS_SUCCESS;
    default:
      return STATUS_NOT_SUPPORTED;
  }
}

static NTSTATUS QuorvXusbSubmitUrb(WDFDEVICE Pad, WDFREQUEST Request, PURB Urb) {
  if (Urb == nullptr) return STATUS_INVALID_PARAMETER;
  BOOLEAN urbStatusSet = FALSE;
  const NTSTATUS status = QuorvXusbDispatchUrb(Pad, Request, Urb, &urbStatusSet);
  // A pending transfer belongs to the pad's queues now and may already be completed: leave the URB.
  if (status == STATUS_PENDING) return status;
  if (NT_SUCCESS(status)) {
    Urb->UrbHeader.Status = USBD_STATUS_SUCCESS;
  } else if (!urbStatusSet) {
    Urb->UrbHeader.Status = USBD_STATUS_INVALID_URB_FUNCTION;
  }
  return status;
}

VOID QuorvXusbEvtPadInternalDeviceControl(WDFQUEUE Queue, WDFREQUEST Request, size_t OutputBufferLength,
                                          size_t InputBufferLength, ULONG IoControlCode) {
  UNREFERENCED_PARAMETER(OutputBufferLength);
  UNREFERENCED_PARAMETER(InputBufferLength);
  WDF_REQUEST_PARAMETERS parameters;
  WDF_REQUEST_PARAMETERS_INIT(&parameters);
  WdfRequestGetParameters(Request, &parameters);
  PVOID argument = parameters.Parameters.Others.Arg1;

  NTSTATUS status;
  switch (IoControlCode) {
    case IOCTL_INTERNAL_USB_SUBMIT_URB:
      status = QuorvXusbSubmitUrb(WdfIoQueueGetDevice(Queue), Request, static_cast<PURB>(argument));
      if (status == STATUS_PENDING) return;
      break;
    case IOCTL_INTERNAL_USB_GET_PORT_STATUS:
      if (argument == nullptr) {
        status = STATUS_INVALID_PARAMETER;
      } else {
        *static_cast<PULONG>(argument) = USBD_PORT_ENABLED | USBD_PORT_CONNECTED;
        status = STATUS_SUCCESS;
      }
      break;
    case IOCTL_INTERNAL_USB_RESET_PORT:
    case IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION:
      status = STATUS_SUCCESS;
      break;
    default:
      status = STATUS_INVALID_DEVICE_REQUEST;
      break;
  }
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_VERBOSE, TRACE_PAD, "%s: 0x%08X failed 0x%08X", __func__, IoControlCode, status);
  }
  WdfRequestComplete(Request, status);
}
