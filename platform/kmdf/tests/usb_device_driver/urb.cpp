// The USB device the driver makes up: its descriptors and its answers to URBs.

#include <algorithm>

#include "driver.h"
#include "urb.tmh"

namespace {

// Eighteen bytes, the size of USB_DEVICE_DESCRIPTOR; UsbDevGetDescriptor returns this for the
// device type.
const UCHAR kDeviceDescriptor[] = {0x12, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x08, 0x09,
                                   0x12, 0x01, 0x00, 0x00, 0x01, 0x01, 0x02, 0x00, 0x01};

// Interface 0 with a class-specific descriptor and endpoints 0x81 (in) and 0x01 (out), interface 1 with
// endpoint 0x83 (in), interface 2 without endpoints.
const UCHAR kConfigurationDescriptor[] = {
    0x09, 0x02, 0x3F, 0x00, 0x03, 0x01, 0x00, 0x80, 0x32,  //
    0x09, 0x04, 0x00, 0x00, 0x02, 0xFF, 0x5D, 0x01, 0x00,  //
    0x06, 0x21, 0x00, 0x01, 0x01, 0x25,                    //
    0x07, 0x05, 0x81, 0x03, 0x20, 0x00, 0x04,              //
    0x07, 0x05, 0x01, 0x03, 0x20, 0x00, 0x08,              //
    0x09, 0x04, 0x01, 0x00, 0x01, 0xFF, 0x5D, 0x03, 0x00,  //
    0x07, 0x05, 0x83, 0x03, 0x20, 0x00, 0x08,              //
    0x09, 0x04, 0x02, 0x00, 0x00, 0xFF, 0xFD, 0x13, 0x00,
};
// The array is 0x3F, that is 63, bytes long, which is the length the class driver reads and checks
// as its configuration descriptor.
static_assert(sizeof(kConfigurationDescriptor) == 0x3F);

// One entry per interface of the configuration descriptor, in the order UsbDevSelectConfiguration
// expects the caller's records; Endpoints holds PipeCount addresses.
struct UsbDevInterface {
  UCHAR Number;
  UCHAR PipeCount;
  UCHAR Endpoints[2];
};
const UsbDevInterface kInterfaces[] = {{0, 2, {0x81, 0x01}}, {1, 1, {0x83, 0}}, {2, 0, {0, 0}}};

// Where a transfer's data lies, plus a pointer to its length field, so handlers can both read the
// length and write back how many bytes moved.
struct UsbDevBuffer {
  PUCHAR Data;
  ULONG* Length;
};

// The transfer buffer by address or, without one, by its MDL. Every URB that moves data keeps its
// buffer where a bulk or interrupt transfer does.
NTSTATUS UsbDevTransferBuffer(PURB Urb, UsbDevBuffer* Buffer) {
  auto* transfer = &Urb->UrbBulkOrInterruptTransfer;
  PVOID data = transfer->TransferBuffer;
  // The address wins when both are set; the MDL is mapped only when there is no address.
  if (data == nullptr && transfer->TransferBufferMDL != nullptr) {
    data =
        MmGetSystemAddressForMdlSafe(transfer->TransferBufferMDL, NormalPagePriority | MdlMappingNoExecute);
  }
  // Neither an address nor a mappable MDL.
  if (data == nullptr) return STATUS_INVALID_USER_BUFFER;
  Buffer->Data = static_cast<PUCHAR>(data);
  Buffer->Length = &transfer->TransferBufferLength;
  return STATUS_SUCCESS;
}

NTSTATUS UsbDevSelectConfiguration(PURB Urb) {
  auto* select = &Urb->UrbSelectConfiguration;
  // With no configuration descriptor there are no interface records to fill in.
  if (select->ConfigurationDescriptor == nullptr) return STATUS_SUCCESS;
  // Records run from the first interface up to the URB's own length, and each known interface
  // consumes one, in order.
  PUCHAR end = reinterpret_cast<PUCHAR>(Urb) + select->Hdr.Length;
  auto* record = reinterpret_cast<PUCHAR>(&select->Interface);
  for (const UsbDevInterface& known : kInterfaces) {
    auto* information = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(record);
    const ULONG needed = GET_USBD_INTERFACE_SIZE(known.PipeCount);
    // Each record must fit inside the URB, have room for its pipes and offer at least as many
    // pipes as the interface has. For example, a caller offering one pipe for interface 0 is
    // refused.
    if (record + needed > end || information->Length < needed ||
        information->NumberOfPipes < known.PipeCount) {
      return STATUS_INVALID_PARAMETER;
    }
    // The caller's record order decides which interface a record describes; interface numbers are
    // written here, not matched.
    information->InterfaceNumber = known.Number;
    information->Class = 0xFF;
    information->InterfaceHandle =
        reinterpret_cast<USBD_INTERFACE_HANDLE>(static_cast<ULONG_PTR>(0xFFFF0000u));
    for (UCHAR pipe = 0; pipe < known.PipeCount; ++pipe) {
      USBD_PIPE_INFORMATION* entry = &information->Pipes[pipe];
      entry->MaximumPacketSize = 32;
      entry->EndpointAddress = known.Endpoints[pipe];
      entry->PipeType = UsbdPipeTypeInterrupt;
      // These are the handles the test expects from PipeHandle, and UsbDevInterruptTransfer routes
      // reads by them.
      entry->PipeHandle = UsbDevPipeHandle(known.Endpoints[pipe]);
    }
    // Advances by the caller's length, which may exceed the size needed.
    record += information->Length;
  }
  return STATUS_SUCCESS;
}

NTSTATUS UsbDevGetDescriptor(PURB Urb) {
  auto* request = &Urb->UrbControlDescriptorRequest;
  UsbDevBuffer buffer;
  NTSTATUS status = UsbDevTransferBuffer(Urb, &buffer);
  if (!NT_SUCCESS(status)) return status;
  const UCHAR* source = nullptr;
  ULONG size = 0;
  if (request->DescriptorType == USB_DEVICE_DESCRIPTOR_TYPE) {
    source = kDeviceDescriptor;
    size = sizeof(kDeviceDescriptor);
  } else if (request->DescriptorType == USB_CONFIGURATION_DESCRIPTOR_TYPE) {
    source = kConfigurationDescriptor;
    size = sizeof(kConfigurationDescriptor);
  } else {
    // Every other descriptor type is refused.
    return STATUS_NOT_SUPPORTED;
  }
  *buffer.Length = std::min(*buffer.Length, size);
  // The length was clamped to min(requested, size) just above: a 9-byte request for the
  // configuration gets its first 9 bytes, and a 255-byte one gets all 63.
  RtlCopyMemory(buffer.Data, source, *buffer.Length);
  return STATUS_SUCCESS;
}

NTSTATUS UsbDevControlTransfer(PURB Urb) {
  auto* control = &Urb->UrbControlTransfer;
  // Byte 6 of a setup packet is the low byte of wLength, and any read not of exactly 4 bytes
  // stalls. Setting the USBD status here keeps the dispatcher from replacing it with
  // USBD_STATUS_INVALID_URB_FUNCTION.
  if (control->SetupPacket[6] != sizeof(usbdev_probe::kVendorAnswer)) {
    control->Hdr.Status = USBD_STATUS_STALL_PID;
    return STATUS_UNSUCCESSFUL;
  }
  UsbDevBuffer buffer;
  NTSTATUS status = UsbDevTransferBuffer(Urb, &buffer);
  if (!NT_SUCCESS(status)) return status;
  // Checked after the setup packet, so a wLength of 4 with a shorter buffer fails with
  // STATUS_BUFFER_TOO_SMALL instead of stalling.
  if (*buffer.Length < sizeof(usbdev_probe::kVendorAnswer)) return STATUS_BUFFER_TOO_SMALL;
  RtlCopyMemory(buffer.Data, usbdev_probe::kVendorAnswer, sizeof(usbdev_probe::kVendorAnswer));
  *buffer.Length = sizeof(usbdev_probe::kVendorAnswer);
  return STATUS_SUCCESS;
}

// Copies the message into the transfer; false when it does not fit.
bool UsbDevAnswer(PURB Urb, const std::vector<UCHAR>& Message) {
  UsbDevBuffer buffer;
  if (!NT_SUCCESS(UsbDevTransferBuffer(Urb, &buffer))) return false;
  // A message longer than the buffer is not cut; the caller fails the transfer instead.
  if (*buffer.Length < Message.size()) return false;
  RtlCopyMemory(buffer.Data, Message.data(), Message.size());
  *buffer.Length = static_cast<ULONG>(Message.size());
  return true;
}

// For internal IOCTLs, Arg1 carries the URB pointer.
PURB UsbDevUrbOf(WDFREQUEST Request) {
  WDF_REQUEST_PARAMETERS parameters;
  WDF_REQUEST_PARAMETERS_INIT(&parameters);
  WdfRequestGetParameters(Request, &parameters);
  return static_cast<PURB>(parameters.Parameters.Others.Arg1);
}

NTSTATUS UsbDevInterruptTransfer(WDFQUEUE Queue, WDFREQUEST Request, PURB Urb) {
  auto* transfer = &Urb->UrbBulkOrInterruptTransfer;
  UsbDevBuffer buffer;
  NTSTATUS status = UsbDevTransferBuffer(Urb, &buffer);
  if (!NT_SUCCESS(status)) return status;
  // OUT transfers complete at once, after their bytes are recorded for TakeOut.
  if (USBD_TRANSFER_DIRECTION(transfer->TransferFlags) != USBD_TRANSFER_DIRECTION_IN) {
    usbdev_probe::RecordOut(std::vector<UCHAR>(buffer.Data, buffer.Data + *buffer.Length));
    return STATUS_SUCCESS;
  }
  USBDEV_DEVICE_CONTEXT* context = UsbDevGetDeviceContext(WdfIoQueueGetDevice(Queue));
  WDFQUEUE park = nullptr;
  // Reads are told apart by the handle UsbDevSelectConfiguration gave out.
  if (transfer->PipeHandle == UsbDevPipeHandle(0x81)) {
    park = context->InputQueue;
  } else if (transfer->PipeHandle == UsbDevPipeHandle(0x83)) {
    park = context->ParkingQueue;
  } else {
    return STATUS_INVALID_PARAMETER;
  }
  // After forwarding, the parking queue owns the request, so returning STATUS_PENDING tells the
  // dispatcher not to complete it.
  status = WdfRequestForwardToIoQueue(Request, park);
  if (!NT_SUCCESS(status)) return status;
  // A message may already be waiting, as start-up messages queued before any read are, so delivery
  // is tried as soon as a 0x81 read parks.
  if (park == context->InputQueue) UsbDevDeliver(WdfIoQueueGetDevice(Queue));
  return STATUS_PENDING;
}

// Ends every parked transfer, as aborting a pipe does; the queues then take transfers again.
VOID UsbDevAbort(WDFDEVICE Device) {
  USBDEV_DEVICE_CONTEXT* context = UsbDevGetDeviceContext(Device);
  // Both queues are purged whatever pipe the URB named, so aborting either pipe ends every parked
  // read.
  for (WDFQUEUE queue : {context->InputQueue, context->ParkingQueue}) {
    // Purging cancels the parked requests and leaves the queue refusing new ones, so it is started
    // again.
    WdfIoQueuePurge(queue, WDF_NO_EVENT_CALLBACK, WDF_NO_CONTEXT);
    WdfIoQueueStart(queue);
  }
}

NTSTATUS UsbDevSubmitUrb(WDFQUEUE Queue, WDFREQUEST Request, PURB Urb) {
  switch (Urb->UrbHeader.Function) {
    case URB_FUNCTION_SELECT_CONFIGURATION:
      return UsbDevSelectConfiguration(Urb);
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE:
      return UsbDevGetDescriptor(Urb);
    case URB_FUNCTION_CONTROL_TRANSFER:
      return UsbDevControlTransfer(Urb);
    case URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER:
      return UsbDevInterruptTransfer(Queue, Request, Urb);
    case URB_FUNCTION_ABORT_PIPE:
      UsbDevAbort(WdfIoQueueGetDevice(Queue));
      return STATUS_SUCCESS;
    default:
      return STATUS_NOT_SUPPORTED;
  }
}

}  // namespace

VOID UsbDevDeliver(WDFDEVICE Device) {
  USBDEV_DEVICE_CONTEXT* context = UsbDevGetDeviceContext(Device);
  // The lock makes taking a message and taking a parked read one step. Without it, a thread
  // queueing a message and a thread parking a read could each miss the other, leaving a message
  // unanswered beside a waiting read.
  WdfSpinLockAcquire(context->Lock);
  std::vector<UCHAR> message;
  WDFREQUEST request = nullptr;
  if (usbdev_probe::TakeMessage(message) &&
      !NT_SUCCESS(WdfIoQueueRetrieveNextRequest(context->InputQueue, &request))) {
    // Nobody waits yet: the message stays first in line.
    usbdev_probe::ReturnMessage(std::move(message));
  }
  // Completion happens outside the lock. A completion that submits the next read reaches
  // UsbDevDeliver again through UsbDevInterruptTransfer, and taking this spin lock twice on one
  // thread is a framework violation.
  WdfSpinLockRelease(context->Lock);
  // Either no message was waiting or no read was parked.
  if (request == nullptr) return;
  PURB urb = UsbDevUrbOf(request);
  const bool answered = UsbDevAnswer(urb, message);
  // A message too long for the buffer fails the read and is not put back.
  urb->UrbHeader.Status = answered ? USBD_STATUS_SUCCESS : USBD_STATUS_BUFFER_TOO_SMALL;
  WdfRequestComplete(request, answered ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL);
}

VOID UsbDevEvtIoInternalDeviceControl(WDFQUEUE Queue, WDFREQUEST Request, size_t OutputBufferLength,
                                      size_t InputBufferLength, ULONG IoControlCode) {
  UNREFERENCED_PARAMETER(OutputBufferLength);
  UNREFERENCED_PARAMETER(InputBufferLength);
  WDF_REQUEST_PARAMETERS parameters;
  WDF_REQUEST_PARAMETERS_INIT(&parameters);
  WdfRequestGetParameters(Request, &parameters);
  // Recorded before any checks, so LastSeen also shows requests that fail.
  usbdev_probe::RecordSeen(
      {parameters.Type, parameters.Parameters.Others.IoControlCode, parameters.Parameters.Others.Arg1});
  // Control codes other than the two below complete with this status.
  NTSTATUS status = STATUS_INVALID_DEVICE_REQUEST;
  PURB urb = static_cast<PURB>(parameters.Parameters.Others.Arg1);
  switch (IoControlCode) {
    case IOCTL_INTERNAL_USB_SUBMIT_URB:
      if (urb == nullptr) {
        status = STATUS_INVALID_PARAMETER;
        break;
      }
      status = UsbDevSubmitUrb(Queue, Request, urb);
      // The request now sits in a parking queue and will be completed from there.
      if (status == STATUS_PENDING) return;
      if (NT_SUCCESS(status)) {
        urb->UrbHeader.Status = USBD_STATUS_SUCCESS;
      } else if (urb->UrbHeader.Status == USBD_STATUS_SUCCESS) {
        urb->UrbHeader.Status = USBD_STATUS_INVALID_URB_FUNCTION;
      }
      break;
    case IOCTL_INTERNAL_USB_GET_PORT_STATUS:
      // Here Arg1 is the ULONG that receives the port status, not a URB; the same null check
      // guards it.
      if (urb == nullptr) {
        status = STATUS_INVALID_PARAMETER;
        break;
      }
      *static_cast<PULONG>(parameters.Parameters.Others.Arg1) = USBD_PORT_ENABLED | USBD_PORT_CONNECTED;
      status = STATUS_SUCCESS;
      break;
    default:
      break;
  }
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_WARNING, TRACE_URB, "%s: control 0x%08X failed 0x%08X", __func__, IoControlCode,
                status);
  }
  // Every path that did not return pending completes the request here.
  WdfRequestComplete(Request, status);
}
