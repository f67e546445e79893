// The virtual HID control device role. Not built yet: a device added with any hardware ID other than
// the bus's is refused, so that nothing half-made answers the host.

#include "driver.h"

#include "vhid.tmh"

NTSTATUS QuorvVhidDeviceAdd(PWDFDEVICE_INIT DeviceInit) {
  UNREFERENCED_PARAMETER(DeviceInit);
  TraceEvents(TRACE_LEVEL_ERROR, TRACE_HID, "%s: the virtual HID role is not available", __func__);
  return STATUS_NOT_IMPLEMENTED;
}
