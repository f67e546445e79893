// The process GPU scheduling priority class of the stand-in. It keeps the class of this process only; the
// privilege Windows wants for the high classes is not modelled, so a test that needs the refusal scripts
// it (STATUS_PRIVILEGE_NOT_HELD).

#include <atomic>
#include <string>

#include "platform/d3d11.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"

namespace {

std::atomic<D3DKMT_SCHEDULINGPRIORITYCLASS> process_class{D3DKMT_SCHEDULINGPRIORITYCLASS_NORMAL};

}  // namespace

extern "C" NTSTATUS WINAPI D3DKMTSetProcessSchedulingPriorityClass(HANDLE hProcess,
                                                                   D3DKMT_SCHEDULINGPRIORITYCLASS Priority) {
  const auto script =
      winsim::detail::OnCall("D3DKMTSetProcessSchedulingPriorityClass", winsim::TargetOf(hProcess),
                             "priority=" + std::to_string(static_cast<int>(Priority)));
  if (script.failed()) return static_cast<NTSTATUS>(script.error);
  // Other processes' classes belong to them; the stand-in only answers for this one.
  if (hProcess != GetCurrentProcess()) return STATUS_INVALID_HANDLE;
  if (Priority < D3DKMT_SCHEDULINGPRIORITYCLASS_IDLE || Priority > D3DKMT_SCHEDULINGPRIORITYCLASS_REALTIME) {
    return STATUS_INVALID_PARAMETER;
  }
  process_class.store(Priority, std::memory_order_release);
  return STATUS_SUCCESS;
}

namespace winsim {

D3DKMT_SCHEDULINGPRIORITYCLASS ProcessSchedulingPriorityClass() {
  return process_class.load(std::memory_order_acquire);
}

}  // namespace winsim
