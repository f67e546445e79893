// Run-down protection. The kernel keeps the count and an "ending" bit in the one pointer-sized word and
// waits on a stack event; here one process-wide mutex guards every word and one condition wakes waiters.

#include <condition_variable>
#include <mutex>

#include "irql.h"
#include "object.h"

namespace {

constexpr ULONG_PTR kRundownActive = 1;
constexpr ULONG_PTR kOneHolder = 2;

struct RundownState {
  std::mutex mutex;
  std::condition_variable released;
};

RundownState& rundown_state() {
  static auto* state = new RundownState;
  return *state;
}

}  // namespace

VOID ExInitializeRundownProtection(PEX_RUNDOWN_REF RunRef) {
  std::lock_guard lock(rundown_state().mutex);
  RunRef->Count = 0;
}

BOOLEAN ExAcquireRundownProtection(PEX_RUNDOWN_REF RunRef) {
  winsim::kmdf::detail::require_irql_at_most(DISPATCH_LEVEL, "ExAcquireRundownProtection");
  std::lock_guard lock(rundown_state().mutex);
  if ((RunRef->Count & kRundownActive) != 0) return FALSE;
  RunRef->Count = RunRef->Count + kOneHolder;
  return TRUE;
}

VOID ExReleaseRundownProtection(PEX_RUNDOWN_REF RunRef) {
  auto& state = rundown_state();
  {
    std::lock_guard lock(state.mutex);
    if (RunRef->Count < kOneHolder) {
      winsim::kmdf::detail::framework_violation("ExReleaseRundownProtection without a matching acquisition");
    }
    RunRef->Count = RunRef->Count - kOneHolder;
  }
  state.released.notify_all();
}

VOID ExWaitForRundownProtectionRelease(PEX_RUNDOWN_REF RunRef) {
  winsim::kmdf::detail::require_irql_at_most(APC_LEVEL, "ExWaitForRundownProtectionRelease");
  auto& state = rundown_state();
  std::unique_lock lock(state.mutex);
  RunRef->Count = RunRef->Count | kRundownActive;
  state.released.wait(lock, [RunRef] { return RunRef->Count == kRundownActive; });
}
