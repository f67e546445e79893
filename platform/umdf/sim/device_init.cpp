// What UMDF adds to device initialisation, kept on the framework's device settings.

#include "device.h"
#include "platform/sim/umdf_control.h"

VOID WdfFdoInitSetFilter(PWDFDEVICE_INIT DeviceInit) {
  if (DeviceInit == nullptr)
    winsim::kmdf::detail::framework_violation("WdfFdoInitSetFilter without a device init");
  DeviceInit->filter = true;
}

namespace winsim::umdf {

bool IsFilterDevice(WDFDEVICE device) {
  using kmdf::detail::Device;
  return kmdf::detail::as<Device>(device, kmdf::detail::ObjectType::Device, "IsFilterDevice")
      ->settings()
      .filter;
}

}  // namespace winsim::umdf
