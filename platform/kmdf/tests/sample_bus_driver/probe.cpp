// The tests' view of the sample bus driver.

#include <condition_variable>
#include <mutex>
#include <vector>

#include "../event_log.h"
#include "bus_driver.h"

namespace sample_bus_probe {
namespace {

// mutex guards creation_held and interface_references. released wakes child creations that are
// blocked while creation is held.
struct State {
  std::mutex mutex;
  std::condition_variable released;
  kmdf_test::EventLog events;
  bool creation_held = false;
  LONG interface_references = 0;
};

// A function-local static, created once on first use, which C++ makes thread-safe.
State& state() {
  static State instance;
  return instance;
}

}  // namespace

std::vector<std::string> TakeEvents() {
  return state().events.take();
}

void Record(std::string event) {
  state().events.record(std::move(event));
}

void HoldCreation(bool hold) {
  {
    std::lock_guard lock(state().mutex);
    state().creation_held = hold;
  }
  // Notifies after the lock is released, so woken waiters do not block at once on the mutex.
  state().released.notify_all();
}

void WaitWhileCreationHeld() {
  std::unique_lock lock(state().mutex);
  // The predicate makes the call return at once when no hold is set, and it ignores spurious
  // wakeups.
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
