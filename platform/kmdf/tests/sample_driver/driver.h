#pragma once

// A small framework driver in the shape of the WDK's samples, for the stand-in's tests: a device whose
// default queue is sequential or parallel as its hardware ID says, a manual queue for parked requests,
// and file callbacks that keep a per-file serial.

#include <platform/kmdf.h>

#include <string>
#include <vector>

#include "trace.h"

struct SAMPLE_DEVICE_CONTEXT {
  WDFQUEUE ParkingQueue;
  WDFSPINLOCK HeldLock;
  WDFCOLLECTION Held;
  LONG NextFileSerial;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(SAMPLE_DEVICE_CONTEXT, SampleGetDeviceContext)

struct SAMPLE_FILE_CONTEXT {
  ULONG Serial;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(SAMPLE_FILE_CONTEXT, SampleGetFileContext)

extern "C" DRIVER_INITIALIZE DriverEntry;
EVT_WDF_DRIVER_DEVICE_ADD SampleEvtDeviceAdd;
EVT_WDF_DRIVER_UNLOAD SampleEvtDriverUnload;
EVT_WDF_OBJECT_CONTEXT_CLEANUP SampleEvtDriverContextCleanup;
EVT_WDF_OBJECT_CONTEXT_CLEANUP SampleEvtDeviceContextCleanup;
EVT_WDF_OBJECT_CONTEXT_CLEANUP SampleEvtQueueContextCleanup;
EVT_WDF_OBJECT_CONTEXT_CLEANUP SampleEvtFileContextCleanup;
EVT_WDF_DEVICE_FILE_CREATE SampleEvtDeviceFileCreate;
EVT_WDF_FILE_CLEANUP SampleEvtFileCleanup;
EVT_WDF_FILE_CLOSE SampleEvtFileClose;
EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL SampleEvtIoDeviceControl;
EVT_WDF_IO_QUEUE_IO_READ SampleEvtIoRead;
EVT_WDF_IO_QUEUE_IO_WRITE SampleEvtIoWrite;
EVT_WDF_REQUEST_CANCEL SampleEvtRequestCancel;

NTSTATUS SampleQueueInitialize(WDFDEVICE Device, WDF_IO_QUEUE_DISPATCH_TYPE DispatchType);

// What the tests see of the driver from outside, as a kernel debugger would.
namespace sample_probe {

inline constexpr const WCHAR* kSequentialHardwareId = TEXT("ROOT\\QuorvSampleSequential");
inline constexpr const WCHAR* kParallelHardwareId = TEXT("ROOT\\QuorvSampleParallel");

// The driver's callbacks in the order they ran ("create 1", "cleanup 1", ...); taking them clears them.
std::vector<std::string> TakeEvents();
void Record(std::string event);
// Requests held by IOCTL_SAMPLE_HOLD now.
ULONG HeldCount();
// The oldest held request, or null.
WDFREQUEST FirstHeld();
// Completes every held request that can still be completed, with this status and information.
void ReleaseHeld(NTSTATUS status, ULONG_PTR information);
// The next create fails with this status.
void RefuseNextCreate(NTSTATUS status);
NTSTATUS TakeCreateRefusal();
WDFDEVICE Device();
void SetDevice(WDFDEVICE device);

}  // namespace sample_probe
