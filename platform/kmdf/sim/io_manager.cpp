// The stand-in's "Windows side": starting drivers by service name, adding their devices, and serving
// CreateFileW's device paths (platform/sim/device_namespace.h).

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "child_list.h"
#include "device.h"
#include "device_file.h"
#include "device_names.h"
#include "platform/sim/kmdf_control.h"
#include "platform/win32.h"

namespace winsim::kmdf::detail {
namespace {

struct Service {
  std::unique_ptr<_DRIVER_OBJECT> driver_object = std::make_unique<_DRIVER_OBJECT>();
  std::u16string registry_path_text;
  UNICODE_STRING registry_path{};
  HMODULE library = nullptr;
  std::vector<Device*> devices;
};

class IoManager final : public winsim::DeviceNamespace {
 public:
  static IoManager& instance() {
    static auto* manager = [] {
      auto* created = new IoManager;
      winsim::SetDeviceNamespace(created);
      return created;
    }();
    return *manager;
  }

  std::shared_ptr<winsim::DeviceFile> open(std::u16string_view path, DWORD, DWORD& error) override {
    StartWorldDrivers();
    return open_device_file(path, error);
  }

  std::mutex mutex;
  std::map<std::u16string, Service, std::less<>> services;
};

// Installed when the framework's library is loaded, not on its first call: a program's first CreateFileW
// on a device path may come before anything else reaches the framework.
[[maybe_unused]] const bool installed_at_load = (IoManager::instance(), true);

// Runs the driver's entry for a service that is not started yet.
NTSTATUS start(std::u16string_view service_name, PDRIVER_INITIALIZE driver_entry, HMODULE library) {
  auto& manager = IoManager::instance();
  Service* service = nullptr;
  {
    std::lock_guard lock(manager.mutex);
    if (manager.services.contains(service_name)) return STATUS_OBJECT_NAME_COLLISION;
    service = &manager.services[std::u16string(service_name)];
  }
  service->driver_object->service = std::u16string(service_name);
  service->registry_path_text =
      u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" + std::u16string(service_name);
  RtlInitUnicodeString(&service->registry_path, service->registry_path_text.c_str());
  service->library = library;
  const NTSTATUS status = driver_entry(service->driver_object.get(), &service->registry_path);
  if (NT_SUCCESS(status) && service->driver_object->framework_driver != nullptr) return status;
  // A driver whose entry failed is not started: the framework deletes what it created.
  if (auto* driver = service->driver_object->framework_driver; driver != nullptr) driver->delete_tree();
  std::lock_guard lock(manager.mutex);
  manager.services.erase(manager.services.find(service_name));
  return NT_SUCCESS(status) ? STATUS_INVALID_DEVICE_STATE : status;
}

Service* find_service(std::u16string_view service_name) {
  auto& manager = IoManager::instance();
  std::lock_guard lock(manager.mutex);
  const auto found = manager.services.find(service_name);
  return found != manager.services.end() ? &found->second : nullptr;
}

}  // namespace
}  // namespace winsim::kmdf::detail

namespace winsim::kmdf {

NTSTATUS StartDriver(std::u16string_view service, PDRIVER_INITIALIZE driver_entry) {
  return detail::start(service, driver_entry, nullptr);
}

NTSTATUS LoadDriver(std::u16string_view service, std::u16string_view library_path) {
  const std::u16string path(library_path);
  HMODULE library = LoadLibraryW(path.c_str());
  if (library == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  // GetProcAddress answers with a generic function pointer, to be cast to the export's real type.
  auto* entry =
      reinterpret_cast<PDRIVER_INITIALIZE>(reinterpret_cast<void*>(GetProcAddress(library, "DriverEntry")));
  if (entry == nullptr) {
    FreeLibrary(library);
    return STATUS_OBJECT_NAME_NOT_FOUND;
  }
  const NTSTATUS status = detail::start(service, entry, library);
  if (!NT_SUCCESS(status)) FreeLibrary(library);
  return status;
}

NTSTATUS AddDevice(std::u16string_view service_name, const std::vector<std::u16string>& hardware_ids) {
  detail::Service* service = detail::find_service(service_name);
  if (service == nullptr || service->driver_object->framework_driver == nullptr)
    return STATUS_INVALID_DEVICE_STATE;
  detail::Driver* driver = service->driver_object->framework_driver;
  if (driver->config().EvtDriverDeviceAdd == nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  auto init = std::make_unique<WDFDEVICE_INIT>();
  init->driver = driver;
  init->hardware_ids = hardware_ids;
  PWDFDEVICE_INIT handed_out = init.get();
  NTSTATUS status = driver->config().EvtDriverDeviceAdd(driver->handle<WDFDRIVER>(), handed_out);
  // Success without a device leaves Plug and Play nothing to start.
  if (NT_SUCCESS(status) && init->created == nullptr) status = STATUS_INVALID_DEVICE_STATE;
  if (!NT_SUCCESS(status)) {
    if (init->created != nullptr) init->created->delete_tree();
    return status;
  }
  std::lock_guard lock(detail::IoManager::instance().mutex);
  service->devices.push_back(init->created);
  return status;
}

void StopDriver(std::u16string_view service_name) {
  detail::Service* service = detail::find_service(service_name);
  if (service == nullptr) return;
  for (auto device = service->devices.rbegin(); device != service->devices.rend(); ++device) {
    // A bus's children go before the bus itself does.
    detail::ChildList* children = nullptr;
    {
      std::lock_guard lock(detail::framework_mutex());
      children = (*device)->default_child_list;
      if (children != nullptr) children->reference();
    }
    if (children != nullptr) {
      children->remove_all();
      children->dereference();
    }
    (*device)->delete_tree();
  }
  if (detail::Driver* driver = service->driver_object->framework_driver; driver != nullptr) {
    if (driver->config().EvtDriverUnload != nullptr)
      driver->config().EvtDriverUnload(driver->handle<WDFDRIVER>());
    driver->delete_tree();
  }
  const HMODULE library = service->library;
  {
    auto& manager = detail::IoManager::instance();
    std::lock_guard lock(manager.mutex);
    manager.services.erase(manager.services.find(service_name));
  }
  if (library != nullptr) FreeLibrary(library);
}

std::vector<WDFDEVICE> Devices(std::u16string_view service_name) {
  std::vector<WDFDEVICE> devices;
  detail::Service* service = detail::find_service(service_name);
  if (service == nullptr) return devices;
  std::lock_guard lock(detail::IoManager::instance().mutex);
  for (detail::Device* device : service->devices) devices.push_back(device->handle<WDFDEVICE>());
  return devices;
}

std::vector<std::u16string> DeviceInterfacePaths(const GUID& interface_class) {
  return detail::interface_paths(interface_class);
}

}  // namespace winsim::kmdf
