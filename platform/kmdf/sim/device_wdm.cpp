// What a framework device shows of the I/O manager's device object beneath it.

#include "device.h"

PDEVICE_OBJECT WdfDeviceWdmGetDeviceObject(WDFDEVICE Device) {
  // The stand-in has no I/O manager objects; the framework device's address identifies the device
  // object as well, and nothing outside the framework reads through it.
  return reinterpret_cast<PDEVICE_OBJECT>(winsim::kmdf::detail::as<winsim::kmdf::detail::Device>(
      Device, winsim::kmdf::detail::ObjectType::Device, "WdfDeviceWdmGetDeviceObject"));
}
