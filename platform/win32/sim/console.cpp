// A terminal is the stand-in's console: standard handles are descriptors 0, 1 and 2, and a handle is a
// console when its descriptor is a terminal. The mode reported is Windows' default for a new console.

#include <fcntl.h>
#include <unistd.h>

#include "handle_table.h"
#include "last_error.h"
#include "platform/sim/call_script.h"
#include "platform/win32.h"

using winsim::detail::fail_with;
using winsim::detail::fd_of;
using winsim::detail::handle_of;

HANDLE GetStdHandle(DWORD nStdHandle) {
  switch (nStdHandle) {
    case STD_INPUT_HANDLE:
      return handle_of(STDIN_FILENO);
    case STD_OUTPUT_HANDLE:
      return handle_of(STDOUT_FILENO);
    case STD_ERROR_HANDLE:
      return handle_of(STDERR_FILENO);
    default:
      fail_with(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
}

BOOL GetConsoleMode(HANDLE hConsoleHandle, LPDWORD lpMode) {
  if (const auto script = winsim::detail::OnCall("GetConsoleMode", winsim::TargetOf(hConsoleHandle));
      script.failed()) {
    return fail_with(script.error);
  }
  const int fd = fd_of(hConsoleHandle);
  if (hConsoleHandle == INVALID_HANDLE_VALUE || isatty(fd) != 1) return fail_with(ERROR_INVALID_HANDLE);
  if (lpMode == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  // A console input handle reads lines with echo; an output handle processes control characters.
  const int flags = fcntl(fd, F_GETFL);
  *lpMode = (flags & O_ACCMODE) == O_RDONLY ? ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT
                                            : ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  return TRUE;
}
