// The drivers the stand-in world installs, started the first time this process reaches for a device, as
// Windows has started them long before any program runs.

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/sim/kmdf_control.h"
#include "platform/sim/world.h"
#include "platform/win32.h"
#include "xusb_class_driver_binding.h"

namespace winsim::kmdf {
namespace {

std::u16string wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string converted(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      reinterpret_cast<LPWSTR>(converted.data()), length);
  return converted;
}

// Windows writes a driver that fails to start to the system event log and goes on; stderr is the
// stand-in's event log.
void log_failure(const std::string& service, const char* what, NTSTATUS status) {
  std::fprintf(stderr, "winsim: driver %s: %s failed with 0x%08X\n", service.c_str(), what,
               static_cast<unsigned>(status));
}

void start_all() {
  const winsim::World& world = winsim::CurrentWorld();
  // Bound before any pad exists, so that every pad a bus reports finds its class driver.
  if (world.xusb_class_driver) detail::BindXusbClassDriver(*world.xusb_class_driver);
  for (const winsim::WorldDriver& driver : world.drivers) {
    const std::u16string service = wide(driver.service);
    if (const NTSTATUS loaded = LoadDriver(service, wide(driver.image)); !NT_SUCCESS(loaded)) {
      log_failure(driver.service, "LoadDriver", loaded);
      continue;
    }
    for (const auto& ids : driver.devices) {
      std::vector<std::u16string> hardware_ids;
      for (const std::string& id : ids) hardware_ids.push_back(wide(id));
      if (const NTSTATUS added = AddDevice(service, hardware_ids); !NT_SUCCESS(added))
        log_failure(driver.service, "AddDevice", added);
    }
  }
}

}  // namespace

void StartWorldDrivers() {
  static std::once_flag started;
  std::call_once(started, start_all);
}

}  // namespace winsim::kmdf
