#pragma once

// QuorvMouse: the UMDF 2 HID minidriver of a virtual five-button wheel mouse. It answers the HID class
// driver from constant tables and parks read-report requests without ever completing them, so the mouse
// is present but never moves or clicks by itself.

#include <platform/strsafe.h>
#include <platform/umdf.h>

// Answers of the device-control handler, all constant.
inline constexpr ULONG kQuorvMouseReportDescriptorLength = 54;
inline constexpr ULONG kQuorvMouseInputReportLength = 5;
extern const UCHAR kQuorvMouseReportDescriptor[kQuorvMouseReportDescriptorLength];
extern const HID_DESCRIPTOR kQuorvMouseHidDescriptor;
extern const HID_DEVICE_ATTRIBUTES kQuorvMouseDeviceAttributes;
extern const UCHAR kQuorvMouseIdleInputReport[kQuorvMouseInputReportLength];

struct QUORV_MOUSE_DEVICE_CONTEXT {
  WDFDEVICE Device;
  WDFQUEUE DefaultQueue;  // parallel: the HID I/O controls
  WDFQUEUE ReadQueue;     // manual: read-report requests wait here
  HID_DEVICE_ATTRIBUTES DeviceAttributes;
  HID_DESCRIPTOR HidDescriptor;
  const UCHAR* ReportDescriptor;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(QUORV_MOUSE_DEVICE_CONTEXT, QuorvMouseGetDeviceContext)

struct QUORV_MOUSE_QUEUE_CONTEXT {
  QUORV_MOUSE_DEVICE_CONTEXT* DeviceContext;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(QUORV_MOUSE_QUEUE_CONTEXT, QuorvMouseGetQueueContext)

extern "C" DRIVER_INITIALIZE DriverEntry;
EVT_WDF_DRIVER_DEVICE_ADD QuorvMouseEvtDeviceAdd;
EVT_WDF_OBJECT_CONTEXT_CLEANUP QuorvMouseEvtDeviceCleanup;
EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL QuorvMouseEvtIoDeviceControl;

// Copies an answer into the request's output buffer and sets its byte count: STATUS_INVALID_PARAMETER for
// an empty answer, STATUS_INVALID_BUFFER_SIZE (nothing copied) when the output buffer cannot hold it all.
NTSTATUS QuorvMouseAnswer(WDFREQUEST Request, const VOID* Data, size_t Length);

// The debugger log: printf-style message (cut at 767 characters), then one timestamped line.
inline constexpr size_t kQuorvMouseLogMessageLength = 768;
inline constexpr size_t kQuorvMouseLogLineLength = 1024;
VOID QuorvMouseLog(PCWSTR Format, ...);
// "[YYYY-MM-DD hh:mm:ss.mmm] <message>" and CR LF, cut at 1023 characters, to OutputDebugStringW.
VOID QuorvMouseWriteLogLine(PCWSTR Message);
