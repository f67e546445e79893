// Events keep their state in a shared object (shared_objects.h), named or not, so that a named one set in
// one process wakes a wait in another; a wait sleeps on the count of SetEvent calls with a futex.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handle_table.h"
#include "last_error.h"
#include "platform/sim/call_script.h"
#include "security_descriptors.h"
#include "shared_objects.h"

using winsim::detail::fail_with;
using winsim::detail::SharedHeader;
using winsim::detail::SharedKind;
using winsim::detail::SharedObject;

namespace {

class Event final : public winsim::detail::KernelObject {
 public:
  Event(std::shared_ptr<SharedObject> shared, DWORD access) : shared_(std::move(shared)), access_(access) {}
  winsim::detail::HandleKind kind() const override { return winsim::detail::HandleKind::Event; }
  winsim::detail::WaitSource wait_source(int) const override {
    return winsim::detail::WaitSource{.wake_word = &state().wakes};
  }
  bool signalled(int) const override { return state().signalled.load(std::memory_order_acquire) != 0; }
  // An auto-reset event lets exactly one waiter through: the one that turns it from signalled to not.
  bool wait_satisfied(int) override {
    if (state().manual_reset.load(std::memory_order_relaxed) != 0) return signalled(0);
    std::uint32_t expected = 1;
    return state().signalled.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
  }
  DWORD wait_refusal(int) const override {
    return (access_ & SYNCHRONIZE) != 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  }

  BOOL set(bool signalled) {
    if ((access_ & EVENT_MODIFY_STATE) == 0) return fail_with(ERROR_ACCESS_DENIED);
    state().signalled.store(signalled ? 1 : 0, std::memory_order_release);
    if (signalled) {
      state().wakes.fetch_add(1, std::memory_order_acq_rel);
      // Not FUTEX_PRIVATE_FLAG: waiters in other processes sleep on the same word.
      syscall(SYS_futex, &state().wakes, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }
    return TRUE;
  }

 private:
  SharedHeader& state() const { return shared_->header(); }

  std::shared_ptr<SharedObject> shared_;
  DWORD access_;
};

constexpr std::uint32_t kManualReset = 1;
constexpr std::uint32_t kInitiallySignalled = 2;

void initialize_event(SharedHeader& header, std::uint32_t flags) {
  header.manual_reset.store((flags & kManualReset) != 0 ? 1 : 0);
  header.signalled.store((flags & kInitiallySignalled) != 0 ? 1 : 0);
}

// A handle to a new reference to the event, or null with the last error set.
HANDLE enter(const winsim::detail::SharedOpening& opening, DWORD access) {
  return winsim::detail::enter_shared_handle(
      opening, opening.object ? std::make_shared<Event>(opening.object, access) : nullptr);
}

std::shared_ptr<Event> event_or_fail(HANDLE handle) {
  auto object = winsim::detail::object_or_fail(handle);
  if (!object) return nullptr;
  if (object->kind() != winsim::detail::HandleKind::Event) {
    fail_with(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<Event>(object);
}

BOOL set_state(const char* operation, HANDLE handle, bool signalled) {
  if (const auto script = winsim::detail::OnCall(operation, winsim::TargetOf(handle)); script.failed()) {
    return fail_with(script.error);
  }
  const auto event = event_or_fail(handle);
  return event ? event->set(signalled) : FALSE;
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR lpName) {
  if (const auto script =
          winsim::detail::OnCall("CreateEventW", winsim::kAnyTarget, winsim::detail::name_detail(lpName));
      script.failed()) {
    fail_with(script.error);
    return nullptr;
  }
  std::vector<std::uint8_t> security;
  if (const DWORD error = winsim::detail::creation_security(lpEventAttributes, security);
      error != ERROR_SUCCESS) {
    fail_with(error);
    return nullptr;
  }
  const std::uint32_t flags = (bManualReset ? kManualReset : 0) | (bInitialState ? kInitiallySignalled : 0);
  return enter(
      winsim::detail::create_shared_object(lpName, SharedKind::Event, 0, flags, initialize_event, security),
      EVENT_ALL_ACCESS);
}

HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
  if (const auto script =
          winsim::detail::OnCall("OpenEventW", winsim::kAnyTarget, winsim::detail::name_detail(lpName));
      script.failed()) {
    fail_with(script.error);
    return nullptr;
  }
  return enter(winsim::detail::open_shared_object(lpName, SharedKind::Event), dwDesiredAccess);
}

BOOL SetEvent(HANDLE hEvent) {
  return set_state("SetEvent", hEvent, true);
}

BOOL ResetEvent(HANDLE hEvent) {
  return set_state("ResetEvent", hEvent, false);
}
