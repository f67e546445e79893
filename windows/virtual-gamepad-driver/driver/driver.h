#pragma once

// The gamepad bus driver: one image, two device roles chosen at device add by hardware ID. The bus role
// enumerates virtual wired-controller pads as USB children and takes the host's reports through its
// control interface; the other role is the virtual HID control device.

#include <platform/kmdf.h>
#include <platform/ntstrsafe.h>
#include <platform/usb.h>
#include <platform/wdmguid.h>

#include "public.h"
#include "trace.h"
#include "vhid.h"

inline constexpr const WCHAR* kXusbBusHardwareId = TEXT("ROOT\\QuorvGamepadXusb");
inline constexpr ULONG kMaximumPads = 4;

// Both counters change only through interlocked operations: handle cleanup runs outside the bus queue.
struct QUORV_XUSB_BUS_CONTEXT {
  LONG SerialCounter;
  LONG PadCount;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(QUORV_XUSB_BUS_CONTEXT, QuorvXusbGetBusContext)

// The pad a handle plugged in, 0 when it has none. Another thread may close the handle while one of its
// controls is being dispatched, so cleanup runs alongside plug-in: both fields are only read and changed
// with interlocked operations, and whichever of the two takes a nonzero serial out unplugs that pad.
struct QUORV_XUSB_FILE_CONTEXT {
  LONG Serial;
  LONG CleanedUp;  // set once cleanup has begun
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(QUORV_XUSB_FILE_CONTEXT, QuorvXusbGetFileContext)

// A pad in the bus's child list; two descriptions name the same pad when their serials are equal.
struct QUORV_XUSB_CHILD_DESCRIPTION {
  WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER Header;
  ULONG Serial;
};
static_assert(sizeof(QUORV_XUSB_CHILD_DESCRIPTION) == 8);

inline constexpr ULONG kPadReportLength = 14;

struct QUORV_XUSB_PDO_CONTEXT {
  WDFQUEUE InputRequestQueue;  // endpoint 0x81 transfers waiting for a report the class driver lacks
  WDFQUEUE ParkingQueue;       // endpoint 0x83 transfers, never answered
  WDFSPINLOCK Lock;            // guards every field below
  UCHAR Report[kPadReportLength];
  ULONGLONG ReportSequence;
  ULONGLONG DeliveredSequence;
  ULONG StartupCount;
  BOOLEAN ParkedEndpointAnswered;
  LONG LedSlot;
  UCHAR LargeMotor;
  UCHAR SmallMotor;
  ULONGLONG OutputSequence;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(QUORV_XUSB_PDO_CONTEXT, QuorvXusbGetPdoContext)

// Who may open the bus and the HID control device: SYSTEM and Administrators, all access. The host
// service runs as a service; a plain user must not plug in pads or make virtual keyboards. The INF sets
// the same descriptor on both devices.
#define QUORV_DEVICE_SDDL TEXT("D:P(A;;GA;;;SY)(A;;GA;;;BA)")

// Gives the device being added the descriptor above.
NTSTATUS QuorvAssignDeviceSecurity(PWDFDEVICE_INIT DeviceInit);

extern "C" DRIVER_INITIALIZE DriverEntry;
EVT_WDF_DRIVER_DEVICE_ADD QuorvEvtDeviceAdd;
EVT_WDF_OBJECT_CONTEXT_CLEANUP QuorvEvtDriverContextCleanup;

// Bus role.
NTSTATUS QuorvXusbBusDeviceAdd(PWDFDEVICE_INIT DeviceInit);
EVT_WDF_DEVICE_FILE_CREATE QuorvXusbEvtDeviceFileCreate;
EVT_WDF_FILE_CLEANUP QuorvXusbEvtFileCleanup;
// Takes the handle's serial out and reports that pad missing; FALSE when the handle owned none.
BOOLEAN QuorvXusbUnplugHandlePad(WDFDEVICE Bus, QUORV_XUSB_FILE_CONTEXT* File);
EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL QuorvXusbEvtBusDeviceControl;
EVT_WDF_CHILD_LIST_CREATE_DEVICE QuorvXusbEvtChildListCreateDevice;
EVT_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COMPARE QuorvXusbEvtChildListCompare;

// Pads.
EVT_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL QuorvXusbEvtPadInternalDeviceControl;
EVT_WDF_IO_QUEUE_IO_CANCELED_ON_QUEUE QuorvXusbEvtPadTransferCanceled;
NTSTATUS QuorvXusbPadAddUsbInterface(WDFDEVICE Pad);
// Hands the current report to a waiting endpoint-0x81 transfer if the class driver has not seen it.
VOID QuorvXusbDeliver(WDFDEVICE Pad);
NTSTATUS QuorvXusbInterruptIn(WDFDEVICE Pad, WDFREQUEST Request, PURB Urb, PUCHAR Buffer);
NTSTATUS QuorvXusbInterruptOut(WDFDEVICE Pad, PURB Urb, const UCHAR* Buffer);

// Virtual HID role (vhid.h).
NTSTATUS QuorvVhidDeviceAdd(PWDFDEVICE_INIT DeviceInit);
