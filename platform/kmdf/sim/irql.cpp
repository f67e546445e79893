#include "irql.h"

#include <string>

#include "object.h"

namespace winsim::kmdf::detail {
namespace {

// The stand-in's own bookkeeping, not driver code: every thread starts at PASSIVE_LEVEL, as a system
// thread or a user-mode caller's request does on Windows.
thread_local KIRQL thread_irql = PASSIVE_LEVEL;
// What raised the thread to DISPATCH_LEVEL, while it is there.
thread_local const char* raised_by = nullptr;

}  // namespace

KIRQL current_irql() {
  return thread_irql;
}

const char* irql_name(KIRQL level) {
  switch (level) {
    case PASSIVE_LEVEL:
      return "PASSIVE_LEVEL";
    case APC_LEVEL:
      return "APC_LEVEL";
    case DISPATCH_LEVEL:
      return "DISPATCH_LEVEL";
    default:
      return "a device IRQL";
  }
}

void require_irql_at_most(KIRQL highest, const char* call) {
  if (thread_irql <= highest) return;
  std::string what = std::string(call) + " at IRQL " + irql_name(thread_irql);
  if (raised_by != nullptr) what += " (raised by " + std::string(raised_by) + ")";
  what += highest == PASSIVE_LEVEL ? "; it runs at PASSIVE_LEVEL only"
                                   : std::string("; it runs at ") + irql_name(highest) + " or below";
  framework_violation(what);
}

KIRQL raise_to_dispatch(const char* by) {
  const KIRQL previous = thread_irql;
  if (previous < DISPATCH_LEVEL) {
    thread_irql = DISPATCH_LEVEL;
    raised_by = by;
  }
  return previous;
}

void lower_irql(KIRQL previous) {
  thread_irql = previous;
  if (previous < DISPATCH_LEVEL) raised_by = nullptr;
}

PassiveLevelCallback::PassiveLevelCallback() : previous_(thread_irql), previous_raised_by_(raised_by) {
  thread_irql = PASSIVE_LEVEL;
  raised_by = nullptr;
}

PassiveLevelCallback::~PassiveLevelCallback() {
  thread_irql = previous_;
  raised_by = previous_raised_by_;
}

}  // namespace winsim::kmdf::detail

KIRQL KeGetCurrentIrql() {
  return winsim::kmdf::detail::current_irql();
}
