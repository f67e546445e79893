#pragma once

// A small bus driver in the shape of the WDK's samples, for the stand-in's Plug and Play tests: its
// device's child list holds children identified by a serial; each child gets IDs and texts formatted from
// its serial, capabilities, a driver-defined interface and a manual queue that parks requests.

#include <platform/kmdf.h>
#include <platform/ntstrsafe.h>

#include <string>
#include <vector>

#include "bus_trace.h"

struct SAMPLE_BUS_CHILD_DESCRIPTION {
  WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER Header;
  ULONG Serial;
};
static_assert(sizeof(SAMPLE_BUS_CHILD_DESCRIPTION) == 8);

struct SAMPLE_BUS_CHILD_CONTEXT {
  ULONG Serial;
  WDFQUEUE ParkingQueue;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(SAMPLE_BUS_CHILD_CONTEXT, SampleBusGetChildContext)

using PSAMPLE_GET_SERIAL = ULONG (*)(PVOID Context);

struct SAMPLE_CHILD_SERIAL_INTERFACE {
  INTERFACE InterfaceHeader;
  PSAMPLE_GET_SERIAL GetSerial;
};

// The driver's DriverEntry, under the name its build gives it so that it links into one test program
// with the other sample driver.
extern "C" DRIVER_INITIALIZE SampleBusDriverEntry;
EVT_WDF_DRIVER_DEVICE_ADD SampleBusEvtDeviceAdd;
EVT_WDF_OBJECT_CONTEXT_CLEANUP SampleBusEvtDeviceContextCleanup;
EVT_WDF_CHILD_LIST_CREATE_DEVICE SampleBusEvtChildListCreateDevice;
EVT_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COMPARE SampleBusEvtChildListIdentificationDescriptionCompare;
EVT_WDF_OBJECT_CONTEXT_CLEANUP SampleBusEvtChildContextCleanup;
EVT_WDF_IO_QUEUE_IO_DEVICE_CONTROL SampleBusEvtChildIoDeviceControl;

// What the tests see of the driver from outside, as a kernel debugger would.
namespace sample_bus_probe {

inline constexpr const WCHAR* kBusHardwareId = TEXT("ROOT\\QuorvSampleBus");
// A child with this serial fails its creation.
inline constexpr ULONG kRefusedSerial = 0xBAD;

std::vector<std::string> TakeEvents();
void Record(std::string event);
// While held, creating a child's device waits; taking the hold back lets it go on.
void HoldCreation(bool hold);
void WaitWhileCreationHeld();
LONG InterfaceReferences();
void CountInterfaceReference(LONG change);

}  // namespace sample_bus_probe
