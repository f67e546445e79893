#pragma once

// The calling thread's interrupt request level. Drivers run on ordinary threads here, so the level is
// bookkeeping: what raises it (spin locks, the callbacks Windows runs at DISPATCH_LEVEL) records it, and
// every call Windows allows only below DISPATCH_LEVEL checks it. Shared with platform/umdf and
// platform/vhf, whose calls and callbacks follow the same rules.

#include "platform/ntddk.h"

namespace winsim::kmdf::detail {

KIRQL current_irql();
const char* irql_name(KIRQL level);

// Ends the process when the calling thread runs above `highest`: the call is one Windows allows only up
// to that level.
void require_irql_at_most(KIRQL highest, const char* call);

// Raises the thread to DISPATCH_LEVEL (never lowers it) and returns the level to restore; `by` names
// what raised it, for the violation message.
KIRQL raise_to_dispatch(const char* by);
void lower_irql(KIRQL previous);

// A callback the framework runs at DISPATCH_LEVEL when `raised` (a UMDF driver's or a passive-level
// object's are not): raised for the scope, restored after it.
class DispatchLevelCallback {
 public:
  explicit DispatchLevelCallback(const char* callback, bool raised = true)
      : raised_(raised), previous_(raised ? raise_to_dispatch(callback) : PASSIVE_LEVEL) {}
  DispatchLevelCallback(const DispatchLevelCallback&) = delete;
  DispatchLevelCallback& operator=(const DispatchLevelCallback&) = delete;
  ~DispatchLevelCallback() {
    if (raised_) lower_irql(previous_);
  }

 private:
  bool raised_;
  KIRQL previous_;
};

// A callback Windows runs at PASSIVE_LEVEL from a worker of its own (closing a file once its last
// request is done, for one): whatever level the thread that set it off was at, the callback runs at
// PASSIVE_LEVEL, as if deferred.
class PassiveLevelCallback {
 public:
  PassiveLevelCallback();
  PassiveLevelCallback(const PassiveLevelCallback&) = delete;
  PassiveLevelCallback& operator=(const PassiveLevelCallback&) = delete;
  ~PassiveLevelCallback();

 private:
  KIRQL previous_;
  const char* previous_raised_by_;
};

}  // namespace winsim::kmdf::detail
