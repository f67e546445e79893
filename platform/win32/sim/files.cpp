// Files opened by path; device paths go to the device namespace (device_files.h). Share modes need no
// emulation: POSIX never locks others out of a file.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "device_files.h"
#include "handle_table.h"
#include "last_error.h"
#include "named_pipes_client.h"
#include "platform/sim/call_script.h"
#include "platform/win32.h"
#include "shared_objects.h"
#include "text.h"

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE) {
  if (const auto script =
          winsim::detail::OnCall("CreateFileW", winsim::kAnyTarget, winsim::detail::name_detail(lpFileName));
      script.failed()) {
    winsim::detail::fail_with(script.error);
    return INVALID_HANDLE_VALUE;
  }
  if (winsim::detail::is_pipe_path(lpFileName))
    return winsim::detail::open_pipe_client(lpFileName, dwDesiredAccess);
  std::string path;
  if (lpFileName == nullptr || !winsim::detail::utf16_to_utf8(lpFileName, path) || path.empty()) {
    winsim::detail::fail_with(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (winsim::detail::is_device_path(lpFileName)) {
    const bool inherit = lpSecurityAttributes != nullptr && lpSecurityAttributes->bInheritHandle;
    return winsim::detail::open_device_file(lpFileName, dwDesiredAccess, inherit,
                                            (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0);
  }
  int flags = 0;
  const bool reads = (dwDesiredAccess & GENERIC_READ) != 0;
  const bool writes = (dwDesiredAccess & GENERIC_WRITE) != 0;
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  switch (dwCreationDisposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      flags |= O_TRUNC;
      break;
    default:
      winsim::detail::fail_with(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (lpSecurityAttributes == nullptr || !lpSecurityAttributes->bInheritHandle) flags |= O_CLOEXEC;
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) {
    const int open_error = errno;
    // Windows tells a missing folder on the way from a missing file. The folder of a file right under
    // the root is "/", not the empty path, which never exists.
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    const DWORD error = open_error == ENOENT && !folder.empty() && access(folder.c_str(), F_OK) != 0
                            ? ERROR_PATH_NOT_FOUND
                            : winsim::detail::win32_error_from_errno(open_error);
    winsim::detail::fail_with(error);
    return INVALID_HANDLE_VALUE;
  }
  return winsim::detail::HandleTable::instance().add(fd, winsim::detail::make_file_object());
}
