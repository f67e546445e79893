#pragma once

// The first step of every scriptable COM-style stand-in call: S_OK to go on, or the scripted code as the
// call's HRESULT; for a call whose product is a new object, also success without the object. Stand-in
// code only.

#include <cstdint>
#include <string_view>

#include "platform/com.h"
#include "platform/sim/call_script.h"

namespace winsim::detail {

inline HRESULT ScriptedHResult(std::string_view operation, std::uintptr_t target = kAnyTarget,
                               std::string_view details = {}) {
  const ScriptedOutcome outcome = OnCall(operation, target, details);
  return outcome.failed() ? static_cast<HRESULT>(outcome.error) : S_OK;
}

// What the script says of a call that hands out a new object.
struct ScriptedCreation {
  HRESULT hr = S_OK;
  bool without_object = false;
  // The call returns `hr` at once, its out pointer null: scripted to fail, or to succeed with no object.
  bool answered() const { return FAILED(hr) || without_object; }
};

inline ScriptedCreation ScriptedCreate(std::string_view operation, std::uintptr_t target = kAnyTarget,
                                       std::string_view details = {}) {
  const ScriptedOutcome outcome = OnCall(operation, target, details);
  if (outcome.failed()) return ScriptedCreation{.hr = static_cast<HRESULT>(outcome.error)};
  return ScriptedCreation{.hr = S_OK, .without_object = outcome.without_object};
}

}  // namespace winsim::detail
