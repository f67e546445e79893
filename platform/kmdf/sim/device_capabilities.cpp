// Capabilities and bus information a device reports, and Device Manager's view of a bus's children.

#include "child_list.h"
#include "device.h"
#include "platform/sim/kmdf_control.h"

using winsim::kmdf::detail::as;
using winsim::kmdf::detail::Device;
using winsim::kmdf::detail::framework_mutex;
using winsim::kmdf::detail::framework_violation;
using winsim::kmdf::detail::ObjectType;

namespace {

// A member the driver set replaces the device's; one left at its "use the default" value does not.
template <class T>
void take_if_set(T& kept, T given, T unset) {
  if (given != unset) kept = given;
}

}  // namespace

VOID WdfDeviceSetBusInformationForChildren(WDFDEVICE Device, PPNP_BUS_INFORMATION BusInformation) {
  auto* device = as<::Device>(Device, ObjectType::Device, "WdfDeviceSetBusInformationForChildren");
  if (BusInformation == nullptr)
    framework_violation("WdfDeviceSetBusInformationForChildren without information");
  std::lock_guard lock(framework_mutex());
  device->has_bus_information = true;
  device->bus_information = *BusInformation;
}

VOID WdfDeviceSetPnpCapabilities(WDFDEVICE Device, PWDF_DEVICE_PNP_CAPABILITIES PnpCapabilities) {
  auto* device = as<::Device>(Device, ObjectType::Device, "WdfDeviceSetPnpCapabilities");
  if (PnpCapabilities == nullptr || PnpCapabilities->Size != sizeof(WDF_DEVICE_PNP_CAPABILITIES)) {
    framework_violation("WdfDeviceSetPnpCapabilities without initialised capabilities");
  }
  const auto& given = *PnpCapabilities;
  std::lock_guard lock(framework_mutex());
  auto& kept = device->pnp_capabilities;
  for (auto member :
       {&WDF_DEVICE_PNP_CAPABILITIES::LockSupported, &WDF_DEVICE_PNP_CAPABILITIES::EjectSupported,
        &WDF_DEVICE_PNP_CAPABILITIES::Removable, &WDF_DEVICE_PNP_CAPABILITIES::DockDevice,
        &WDF_DEVICE_PNP_CAPABILITIES::UniqueID, &WDF_DEVICE_PNP_CAPABILITIES::SilentInstall,
        &WDF_DEVICE_PNP_CAPABILITIES::SurpriseRemovalOK, &WDF_DEVICE_PNP_CAPABILITIES::HardwareDisabled,
        &WDF_DEVICE_PNP_CAPABILITIES::NoDisplayInUI}) {
    take_if_set(kept.*member, given.*member, WdfUseDefault);
  }
  take_if_set(kept.Address, given.Address, static_cast<ULONG>(-1));
  take_if_set(kept.UINumber, given.UINumber, static_cast<ULONG>(-1));
}

VOID WdfDeviceSetPowerCapabilities(WDFDEVICE Device, PWDF_DEVICE_POWER_CAPABILITIES PowerCapabilities) {
  auto* device = as<::Device>(Device, ObjectType::Device, "WdfDeviceSetPowerCapabilities");
  if (PowerCapabilities == nullptr || PowerCapabilities->Size != sizeof(WDF_DEVICE_POWER_CAPABILITIES)) {
    framework_violation("WdfDeviceSetPowerCapabilities without initialised capabilities");
  }
  const auto& given = *PowerCapabilities;
  std::lock_guard lock(framework_mutex());
  auto& kept = device->power_capabilities;
  for (auto member :
       {&WDF_DEVICE_POWER_CAPABILITIES::DeviceD1, &WDF_DEVICE_POWER_CAPABILITIES::DeviceD2,
        &WDF_DEVICE_POWER_CAPABILITIES::WakeFromD0, &WDF_DEVICE_POWER_CAPABILITIES::WakeFromD1,
        &WDF_DEVICE_POWER_CAPABILITIES::WakeFromD2, &WDF_DEVICE_POWER_CAPABILITIES::WakeFromD3}) {
    take_if_set(kept.*member, given.*member, WdfUseDefault);
  }
  for (int state = 0; state < PowerSystemMaximum; ++state) {
    take_if_set(kept.DeviceState[state], given.DeviceState[state], PowerDeviceMaximum);
  }
  take_if_set(kept.DeviceWake, given.DeviceWake, PowerDeviceMaximum);
  take_if_set(kept.SystemWake, given.SystemWake, PowerSystemMaximum);
  for (auto member : {&WDF_DEVICE_POWER_CAPABILITIES::D1Latency, &WDF_DEVICE_POWER_CAPABILITIES::D2Latency,
                      &WDF_DEVICE_POWER_CAPABILITIES::D3Latency}) {
    take_if_set(kept.*member, given.*member, static_cast<ULONG>(-1));
  }
  take_if_set(kept.IdealDxStateForSx, given.IdealDxStateForSx, PowerDeviceMaximum);
}

namespace winsim::kmdf {

std::vector<ChildDevice> ChildDevices(WDFDEVICE bus) {
  auto* device = detail::as<detail::Device>(bus, detail::ObjectType::Device, "ChildDevices");
  detail::ChildList* list = nullptr;
  {
    std::lock_guard lock(detail::framework_mutex());
    list = device->default_child_list;
    if (list == nullptr) return {};
    list->reference();
  }
  std::vector<ChildDevice> children;
  // An open iteration keeps Plug and Play from removing the devices while they are read.
  list->begin_iteration();
  for (detail::Device* pdo : list->child_devices()) {
    const auto& settings = pdo->settings();
    ChildDevice child;
    child.device = pdo->handle<WDFDEVICE>();
    child.device_id = settings.pdo.device_id;
    child.instance_id = settings.pdo.instance_id;
    child.hardware_ids = settings.hardware_ids;
    child.compatible_ids = settings.pdo.compatible_ids;
    child.default_locale = settings.pdo.default_locale;
    child.device_type = settings.device_type;
    for (const auto& text : settings.pdo.texts) {
      if (child.description.empty() || text.locale == settings.pdo.default_locale) {
        child.description = text.description;
        child.location = text.location;
      }
    }
    std::lock_guard lock(detail::framework_mutex());
    child.pnp_capabilities = pdo->pnp_capabilities;
    child.power_capabilities = pdo->power_capabilities;
    child.has_bus_information = device->has_bus_information;
    child.bus_information = device->bus_information;
    children.push_back(std::move(child));
  }
  list->end_iteration();
  list->dereference();
  return children;
}

}  // namespace winsim::kmdf
