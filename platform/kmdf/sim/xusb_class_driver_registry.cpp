// The class drivers attached to pads, by pad.

#include <map>
#include <mutex>

#include "platform/sim/kmdf_xusb_class_driver.h"

namespace winsim::kmdf {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<WDFDEVICE, std::shared_ptr<XusbClassDriver>> drivers;
};

Registry& registry() {
  static auto* instance = new Registry;
  return *instance;
}

}  // namespace

NTSTATUS AttachXusbClassDriver(WDFDEVICE pad, XusbClassDriverOptions options) {
  auto driver = std::make_shared<XusbClassDriver>(pad, options);
  {
    std::lock_guard lock(registry().mutex);
    if (!registry().drivers.emplace(pad, driver).second) return STATUS_OBJECT_NAME_COLLISION;
  }
  // Started outside the lock: start-up waits for the pad's driver, which may look the class driver up.
  const NTSTATUS status = driver->Start();
  if (!NT_SUCCESS(status)) DetachXusbClassDriver(pad);
  return status;
}

void DetachXusbClassDriver(WDFDEVICE pad) {
  std::shared_ptr<XusbClassDriver> driver;
  {
    std::lock_guard lock(registry().mutex);
    const auto found = registry().drivers.find(pad);
    if (found == registry().drivers.end()) return;
    driver = std::move(found->second);
    registry().drivers.erase(found);
  }
  driver->Detach();
}

std::shared_ptr<XusbClassDriver> XusbClassDriverOf(WDFDEVICE pad) {
  std::lock_guard lock(registry().mutex);
  const auto found = registry().drivers.find(pad);
  return found != registry().drivers.end() ? found->second : nullptr;
}

}  // namespace winsim::kmdf
