#pragma once

#include <cstdint>
#include <string_view>

#include "platform/com.h"
#include "platform/sim/call_script.h"

namespace winsim {

// The first step of every scriptable Media Foundation call: S_OK to go on, or the scripted code as the
// call's HRESULT.
inline HRESULT ScriptedResult(std::string_view operation, std::uintptr_t target = kAnyTarget) {
  const detail::ScriptedOutcome outcome = detail::OnCall(operation, target);
  return outcome.failed() ? static_cast<HRESULT>(outcome.error) : S_OK;
}

}  // namespace winsim
