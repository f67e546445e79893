// Driver-defined interfaces: what a device offers, and Plug and Play's query for one.

#include <algorithm>
#include <cstring>

#include "child_list.h"
#include "device.h"
#include "irql.h"
#include "platform/sim/kmdf_control.h"

using winsim::kmdf::detail::as;
using winsim::kmdf::detail::Device;
using winsim::kmdf::detail::framework_mutex;
using winsim::kmdf::detail::ObjectType;

NTSTATUS WdfDeviceAddQueryInterface(WDFDEVICE Device, PWDF_QUERY_INTERFACE_CONFIG InterfaceConfig) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfDeviceAddQueryInterface");
  auto* device = as<::Device>(Device, ObjectType::Device, "WdfDeviceAddQueryInterface");
  if (InterfaceConfig == nullptr) return STATUS_INVALID_PARAMETER;
  if (InterfaceConfig->Size != sizeof(WDF_QUERY_INTERFACE_CONFIG)) return STATUS_INFO_LENGTH_MISMATCH;
  const INTERFACE* table = InterfaceConfig->Interface;
  if (table == nullptr || InterfaceConfig->InterfaceType == nullptr || table->Size < sizeof(INTERFACE)) {
    return STATUS_INVALID_PARAMETER;
  }
  if (const NTSTATUS scripted = winsim::kmdf::detail::scripted_status("WdfDeviceAddQueryInterface", device);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  winsim::kmdf::detail::OfferedInterface offered;
  offered.type = *InterfaceConfig->InterfaceType;
  const auto* bytes = reinterpret_cast<const std::byte*>(table);
  offered.table.assign(bytes, bytes + table->Size);
  offered.config = *InterfaceConfig;
  std::lock_guard lock(framework_mutex());
  device->offered_interfaces.push_back(std::move(offered));
  return STATUS_SUCCESS;
}

VOID WdfDeviceInterfaceReferenceNoOp(PVOID Context) {
  UNREFERENCED_PARAMETER(Context);
}

VOID WdfDeviceInterfaceDereferenceNoOp(PVOID Context) {
  UNREFERENCED_PARAMETER(Context);
}

namespace winsim::kmdf {

NTSTATUS QueryInterface(WDFDEVICE device_handle, const GUID& interface_type, INTERFACE* interface,
                        USHORT size, USHORT version, PVOID interface_specific_data) {
  auto* device = detail::as<detail::Device>(device_handle, detail::ObjectType::Device, "QueryInterface");
  if (interface == nullptr) return STATUS_INVALID_PARAMETER;
  std::vector<std::byte> table;
  WDF_QUERY_INTERFACE_CONFIG config{};
  detail::Device* parent = nullptr;
  {
    std::lock_guard lock(detail::framework_mutex());
    const auto& offered = device->offered_interfaces;
    const auto found = std::find_if(offered.begin(), offered.end(),
                                    [&](const auto& entry) { return entry.type == interface_type; });
    if (found == offered.end()) return STATUS_NOT_SUPPORTED;
    table = found->table;
    config = found->config;
    if (config.SendQueryToParentStack && device->is_pdo()) parent = device->settings().parent_list->device();
  }
  if (parent != nullptr) {
    return QueryInterface(parent->handle<WDFDEVICE>(), interface_type, interface, size, version,
                          interface_specific_data);
  }
  const auto* offered = reinterpret_cast<const INTERFACE*>(table.data());
  if (size < table.size()) return STATUS_INVALID_PARAMETER;
  if (version > offered->Version) return STATUS_NOT_SUPPORTED;
  std::memcpy(interface, table.data(), table.size());
  if (config.EvtDeviceProcessQueryInterfaceRequest != nullptr) {
    GUID type = interface_type;
    const NTSTATUS status = config.EvtDeviceProcessQueryInterfaceRequest(device_handle, &type, interface,
                                                                         interface_specific_data);
    if (!NT_SUCCESS(status)) return status;
  }
  if (interface->InterfaceReference != nullptr) interface->InterfaceReference(interface->Context);
  return STATUS_SUCCESS;
}

}  // namespace winsim::kmdf
