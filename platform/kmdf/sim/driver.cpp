#include "driver.h"
#include "irql.h"

#include <atomic>
#include <mutex>
#include <set>

namespace winsim::kmdf::detail {
namespace {

std::atomic<Driver*> newest_driver{nullptr};

struct UserModeServices {
  std::mutex mutex;
  std::set<std::u16string, std::less<>> names;
};

UserModeServices& user_mode_services() {
  static auto* services = new UserModeServices;
  return *services;
}

bool is_user_mode_service(std::u16string_view service) {
  auto& services = user_mode_services();
  std::lock_guard lock(services.mutex);
  return services.names.contains(service);
}

}  // namespace

void mark_user_mode_service(std::u16string_view service) {
  auto& services = user_mode_services();
  std::lock_guard lock(services.mutex);
  services.names.emplace(service);
}

Driver* driver_of(const Object* object) {
  while (object != nullptr && object->type() != ObjectType::Driver) object = object->parent();
  return object != nullptr ? static_cast<Driver*>(const_cast<Object*>(object)) : nullptr;
}

bool in_user_mode_driver(const Object* object) {
  const Driver* driver = driver_of(object);
  return driver != nullptr && driver->user_mode();
}

Driver::Driver(PDRIVER_OBJECT driver_object, const WDF_DRIVER_CONFIG& config)
    : Object(ObjectType::Driver),
      driver_object_(driver_object),
      config_(config),
      user_mode_(is_user_mode_service(driver_object->service)) {
  newest_driver.store(this);
}

Driver* Driver::current() {
  return newest_driver.load();
}

void Driver::on_delete() {
  Driver* self = this;
  newest_driver.compare_exchange_strong(self, nullptr);
  driver_object_->framework_driver = nullptr;
}

}  // namespace winsim::kmdf::detail

using winsim::kmdf::detail::Driver;

NTSTATUS WdfDriverCreate(PDRIVER_OBJECT DriverObject, PCUNICODE_STRING RegistryPath,
                         PWDF_OBJECT_ATTRIBUTES DriverAttributes, PWDF_DRIVER_CONFIG DriverConfig,
                         WDFDRIVER* Driver) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfDriverCreate");
  if (Driver != nullptr) *Driver = nullptr;
  if (DriverObject == nullptr || RegistryPath == nullptr || DriverConfig == nullptr ||
      DriverConfig->Size != sizeof(WDF_DRIVER_CONFIG)) {
    return STATUS_INVALID_PARAMETER;
  }
  if (const NTSTATUS scripted = winsim::kmdf::detail::scripted_status("WdfDriverCreate", DriverObject);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  if (DriverObject->framework_driver != nullptr) return STATUS_INVALID_DEVICE_STATE;
  // The driver object has no parent and may not name one.
  if (DriverAttributes != nullptr && DriverAttributes->ParentObject != nullptr)
    return STATUS_INVALID_PARAMETER;
  NTSTATUS status = STATUS_SUCCESS;
  auto* created = winsim::kmdf::detail::create_object<winsim::kmdf::detail::Driver>(
      DriverAttributes, nullptr, status, DriverObject, *DriverConfig);
  if (created == nullptr) return status;
  DriverObject->framework_driver = created;
  if (Driver != nullptr) *Driver = created->handle<WDFDRIVER>();
  return STATUS_SUCCESS;
}

PDRIVER_OBJECT WdfDriverWdmGetDriverObject(WDFDRIVER Driver) {
  return winsim::kmdf::detail::as<winsim::kmdf::detail::Driver>(
             Driver, winsim::kmdf::detail::ObjectType::Driver, "WdfDriverWdmGetDriverObject")
      ->driver_object();
}
