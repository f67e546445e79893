#pragma once

// A small UMDF HID minidriver in the WDK samples' shape for the stand-in's tests: it answers the class
// driver's start-up (one manufacturer string, no others), parks reads in a manual queue, and refuses
// everything else.

#include <platform/umdf.h>

struct SAMPLE_HID_DEVICE_CONTEXT {
  WDFQUEUE ReadQueue;
  // Taken, waiting, around the string answers: a UMDF driver runs every callback at PASSIVE_LEVEL, so its
  // default queue may wait where a KMDF one at DISPATCH_LEVEL may not.
  WDFWAITLOCK StringLock;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(SAMPLE_HID_DEVICE_CONTEXT, SampleHidGetDeviceContext)

// One vendor-defined application collection with a one-byte input report.
inline constexpr ULONG kSampleHidReportDescriptorLength = 14;
inline constexpr USHORT kSampleHidVendorId = 0x1209;

extern "C" DRIVER_INITIALIZE DriverEntry;
EVT_WDF_DRIVER_DEVICE_ADD SampleHidEvtDeviceAdd;
EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL SampleHidEvtIoDeviceControl;

// For tests: completes the oldest parked read with this report. STATUS_NO_MORE_ENTRIES when none waits.
NTSTATUS SampleHidCompleteRead(WDFDEVICE Device, const UCHAR* Report, ULONG Length);
// For tests: devices started from now on answer with this report descriptor (which must outlive them)
// instead of the sample's own; null restores the sample's.
VOID SampleHidUseReportDescriptor(const UCHAR* Descriptor, USHORT Length);
