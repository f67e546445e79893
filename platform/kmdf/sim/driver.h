#pragma once

#include <string>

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
  bool driver_may_delete() const override { return false; }

  // The parent of objects a driver makes without naming one: the most recently created driver that is
  // still there. One process runs one driver at a time in practice, so this is the caller's.
  static Driver* current();

 protected:
  void on_delete() override;

 private:
  PDRIVER_OBJECT driver_object_;
  WDF_DRIVER_CONFIG config_;
};

}  // namespace winsim::kmdf::detail
