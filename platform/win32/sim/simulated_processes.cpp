// Simulated processes: which handles a process owns, and its rundown.

#include <atomic>

#include "handle_table.h"
#include "platform/sim/win32_control.h"

namespace winsim {

SimulatedProcessId StartSimulatedProcess() {
  static std::atomic<SimulatedProcessId> last{detail::HandleTable::kThisProcess};
  return last.fetch_add(1) + 1;
}

ActingAsProcess::ActingAsProcess(SimulatedProcessId process)
    : previous_(detail::HandleTable::acting_process()) {
  detail::HandleTable::acting_process() = process;
}

ActingAsProcess::~ActingAsProcess() {
  detail::HandleTable::acting_process() = previous_;
}

SimulatedProcessId HandleOwner(HANDLE handle) {
  return detail::HandleTable::instance().owner(handle);
}

std::size_t EndSimulatedProcess(SimulatedProcessId process) {
  auto& table = detail::HandleTable::instance();
  const std::vector<HANDLE> owned = table.owned_by(process);
  // Rundown leaves the caller's own last error as it was.
  const DWORD error = GetLastError();
  // Its threads' I/O is cancelled before any handle goes, so a cleanup finds nothing of it still waiting.
  for (HANDLE handle : owned) {
    if (auto object = table.find(handle)) object->cancel_io(detail::fd_of(handle));
  }
  std::size_t closed = 0;
  for (HANDLE handle : owned) {
    if (table.close(handle)) ++closed;
  }
  SetLastError(error);
  return closed;
}

}  // namespace winsim
