#pragma once

// A small function driver of a made-up USB device, in the shape of the WDK's samples, for the tests of
// the stand-in's USB side: its default queue answers IOCTL_INTERNAL_USB_SUBMIT_URB from a few fixed
// descriptors, parks interrupt-IN transfers of endpoint 0x81 until the test gives it a message to
// answer with, parks those of endpoint 0x83 until the pipe is aborted, and keeps what interrupt-OUT
// transfers carried.

#include <platform/kmdf.h>
#include <platform/usb.h>

#include <vector>

#include "trace.h"

struct USBDEV_DEVICE_CONTEXT {
  WDFQUEUE InputQueue;
  WDFQUEUE ParkingQueue;
  WDFSPINLOCK Lock;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(USBDEV_DEVICE_CONTEXT, UsbDevGetDeviceContext)

extern "C" DRIVER_INITIALIZE DriverEntry;
EVT_WDF_DRIVER_DEVICE_ADD UsbDevEvtDeviceAdd;
EVT_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL UsbDevEvtIoInternalDeviceControl;

// Answers a parked endpoint-0x81 transfer when a message waits for one.
VOID UsbDevDeliver(WDFDEVICE Device);

inline constexpr USBD_PIPE_HANDLE UsbDevPipeHandle(UCHAR EndpointAddress) {
  return reinterpret_cast<USBD_PIPE_HANDLE>(static_cast<ULONG_PTR>(0xFFFF0000u | EndpointAddress));
}

// What the tests see of the driver from outside, as a kernel debugger would.
namespace usbdev_probe {

inline constexpr const WCHAR* kHardwareId = TEXT("USB\\VID_1209&PID_0001");

// The answer to a 4-byte vendor control read.
inline constexpr UCHAR kVendorAnswer[4] = {0x5A, 0x01, 0x00, 0x7F};

WDFDEVICE Device();
void SetDevice(WDFDEVICE device);
// Messages that endpoint-0x81 transfers are answered with, oldest first.
void QueueMessage(std::vector<UCHAR> message);
bool TakeMessage(std::vector<UCHAR>& message);
// Puts a taken message back first in line.
void ReturnMessage(std::vector<UCHAR> message);
// The bytes of every interrupt-OUT transfer, oldest first; taking them clears them.
void RecordOut(std::vector<UCHAR> bytes);
std::vector<std::vector<UCHAR>> TakeOut();
// The request as the driver last saw it: its type, control code and Argument1.
struct SeenRequest {
  WDF_REQUEST_TYPE type = WdfRequestTypeCreate;
  ULONG io_control_code = 0;
  PVOID argument1 = nullptr;
};
void RecordSeen(const SeenRequest& seen);
SeenRequest LastSeen();
// Clears everything between tests.
void Reset();

}  // namespace usbdev_probe
