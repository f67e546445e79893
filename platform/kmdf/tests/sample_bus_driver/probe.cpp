// The tests' view of the sample bus driver.

#include <condition_variable>
#include <mutex>
#include <vector>

#include "bus_driver.h"

namespace sample_bus_probe {
namespace {

struct State {
  std::mutex mutex;
  std::condition_variable released;
  std::vector<std::string> events;
  bool creation_held = false;
  LONG interface_references = 0;
};

State& state() {
  static State instance;
  return instance;
}

}  // namespace

std::vector<std::string> TakeEvents() {
  std::lock_guard lock(state().mutex);
  return std::exchange(state().events, {});
}

void Record(std::string event) {
  std::lock_guard lock(state().mutex);
  state().events.push_back(std::move(event));
}

void HoldCreation(bool hold) {
  {
    std::lock_guard lock(state().mutex);
    state().creation_held = hold;
  }
  state().released.notify_all();
}

void WaitWhileCreationHeld() {
  std::unique_lock lock(state().mutex);
  state().released.wait(lock, [] { return !state().creation_held; });
}

LONG InterfaceReferences() {
  std::lock_guard lock(state().mutex);
  return state().interface_references;
}

void CountInterfaceReference(LONG change) {
  std::lock_guard lock(state().mutex);
  state().interface_references += change;
}

}  // namespace sample_bus_probe
