#pragma once

// The first step of every scriptable COM-style stand-in call: S_OK to go on, or the scripted code as the
// call's HRESULT. Stand-in code only.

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

}  // namespace winsim::detail
