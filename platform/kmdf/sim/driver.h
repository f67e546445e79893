#pragma once

#include <string>
#include <string_view>

#include "object.h"

namespace winsim::kmdf::detail {
class Driver;
}

// The I/O manager's driver object: one per started driver, named by its service.
struct _DRIVER_OBJECT {
  std::u16string service;
  winsim::kmdf::detail::Driver* framework_driver = nullptr;
};

namespace winsim::kmdf::detail {

class Driver final : public Object {
 public:
  Driver(PDRIVER_OBJECT driver_object, const WDF_DRIVER_CONFIG& config);

  PDRIVER_OBJECT driver_object() const { return driver_object_; }
  const WDF_DRIVER_CONFIG& config() const { return config_; }
  // A UMDF driver: its host process has no IRQL, so nothing it does raises one and every callback runs
  // at PASSIVE_LEVEL.
  bool user_mode() const { return user_mode_; }
  bool driver_may_delete() const override { return false; }

  // The parent of objects a driver makes without naming one: the most recently created driver that is
  // still there. One process runs one driver at a time in practice, so this is the caller's.
  static Driver* current();

 protected:
  void on_delete() override;

 private:
  PDRIVER_OBJECT driver_object_;
  WDF_DRIVER_CONFIG config_;
  bool user_mode_;
};

// The UMDF host starts the driver of this service (platform/umdf marks it before starting it).
void mark_user_mode_service(std::u16string_view service);
// The driver an object belongs to (its own or its nearest ancestor's); null for none.
Driver* driver_of(const Object* object);
// The object's driver is a UMDF driver.
bool in_user_mode_driver(const Object* object);

}  // namespace winsim::kmdf::detail
