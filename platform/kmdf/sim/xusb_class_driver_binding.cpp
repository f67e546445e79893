// Windows' class driver of XUSB pads as Plug and Play binds it: each pad is started on a thread of its
// own, because start-up waits for the pad's driver and Plug and Play's thread must not wait, and gets the
// lowest player slot no other pad holds, whose LED it lights.

#include "xusb_class_driver_binding.h"

#include <array>
#include <map>
#include <mutex>
#include <thread>

#include "platform/sim/kmdf_control.h"
#include "platform/sim/kmdf_xusb_class_driver.h"

namespace winsim::kmdf::detail {
namespace {

constexpr UCHAR kSlots = 4;

struct BoundPad {
  int slot = -1;  // -1 when all four slots were taken
  std::thread start;
};

struct Binding {
  winsim::WorldXusbClassDriver world;
  std::mutex mutex;
  std::map<WDFDEVICE, BoundPad> pads;
  std::array<bool, kSlots> taken{};

  void started(WDFDEVICE pad) {
    std::lock_guard lock(mutex);
    BoundPad& bound = pads[pad];
    for (UCHAR slot = 0; slot < kSlots && bound.slot < 0; ++slot) {
      if (!taken[slot]) {
        taken[slot] = true;
        bound.slot = slot;
      }
    }
    bound.start = std::thread([this, pad, slot = bound.slot] { start(pad, slot); });
  }

  void start(WDFDEVICE pad, int slot) {
    if (!NT_SUCCESS(AttachXusbClassDriver(pad))) return;
    const auto driver = XusbClassDriverOf(pad);
    if (driver == nullptr) return;
    if (slot >= 0) driver->SetPlayerLed(static_cast<UCHAR>(slot));
    if (world.start_rumble) driver->SetRumble((*world.start_rumble)[0], (*world.start_rumble)[1]);
  }

  void removing(WDFDEVICE pad) {
    std::thread start;
    {
      std::lock_guard lock(mutex);
      const auto found = pads.find(pad);
      if (found == pads.end()) return;
      start = std::move(found->second.start);
      if (found->second.slot >= 0) taken[static_cast<std::size_t>(found->second.slot)] = false;
      pads.erase(found);
    }
    // The pad's queues still work while it is being removed, so a start-up under way finishes first.
    if (start.joinable()) start.join();
    DetachXusbClassDriver(pad);
  }
};

}  // namespace

void BindXusbClassDriver(const winsim::WorldXusbClassDriver& world) {
  // Lives as long as the process: Plug and Play may call it until the very end.
  auto* binding = new Binding;
  binding->world = world;
  RegisterFunctionDriver(
      u"USB\\MS_COMP_XUSB10", [binding](WDFDEVICE pad) { binding->started(pad); },
      [binding](WDFDEVICE pad) { binding->removing(pad); });
}

}  // namespace winsim::kmdf::detail
