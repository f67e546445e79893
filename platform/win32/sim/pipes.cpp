// Anonymous pipes: both ends are descriptors of one POSIX pipe.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "handle_table.h"
#include "last_error.h"
#include "platform/sim/call_script.h"

using winsim::detail::fail_with;

BOOL CreatePipe(PHANDLE hReadPipe, PHANDLE hWritePipe, LPSECURITY_ATTRIBUTES lpPipeAttributes, DWORD) {
  if (hReadPipe == nullptr || hWritePipe == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  if (const auto script = winsim::detail::OnCall("CreatePipe", winsim::kAnyTarget); script.failed()) {
    return fail_with(script.error);
  }
  const bool inherit = lpPipeAttributes != nullptr && lpPipeAttributes->bInheritHandle;
  int fds[2];
  if (pipe2(fds, inherit ? 0 : O_CLOEXEC) != 0) return winsim::detail::fail_with_errno(errno);
  auto& table = winsim::detail::HandleTable::instance();
  *hReadPipe = table.add(fds[0], winsim::detail::make_pipe_object());
  *hWritePipe = table.add(fds[1], winsim::detail::make_pipe_object());
  return TRUE;
}
