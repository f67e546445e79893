// Closing, duplicating and flagging handles of every kind through the one handle table.

#include <fcntl.h>

#include <cerrno>

#include "handle_table.h"
#include "last_error.h"
#include "platform/sim/call_script.h"

using winsim::detail::fail_with;
using winsim::detail::fail_with_errno;
using winsim::detail::fd_of;
using winsim::detail::HandleTable;

namespace {

bool is_current_process(HANDLE handle) {
  return handle == GetCurrentProcess();
}

}  // namespace

BOOL CloseHandle(HANDLE hObject) {
  const auto script = winsim::detail::OnCall("CloseHandle", winsim::TargetOf(hObject));
  // Closing the pseudo handle of this process or thread has no effect and succeeds.
  if (is_current_process(hObject) || hObject == GetCurrentThread()) return TRUE;
  if (script.failed()) return fail_with(script.error);
  if (!HandleTable::instance().close(hObject)) return fail_with(ERROR_INVALID_HANDLE);
  return TRUE;
}

BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD, BOOL bInheritHandle, DWORD dwOptions) {
  if (lpTargetHandle != nullptr) *lpTargetHandle = nullptr;
  // Handles only move within this process here; no caller hands them to another one.
  if (!is_current_process(hSourceProcessHandle) || !is_current_process(hTargetProcessHandle)) {
    return fail_with(ERROR_INVALID_PARAMETER);
  }
  auto object = winsim::detail::object_or_fail(hSourceHandle);
  if (!object) return FALSE;
  if (lpTargetHandle == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  const int duplicate = object->duplicate_descriptor(fd_of(hSourceHandle));
  if (duplicate < 0) return fail_with_errno(errno);
  if (bInheritHandle && fcntl(duplicate, F_SETFD, 0) != 0) {
    const int error = errno;
    object->close_descriptor(duplicate);
    return fail_with_errno(error);
  }
  *lpTargetHandle = HandleTable::instance().add(duplicate, object);
  if ((dwOptions & DUPLICATE_CLOSE_SOURCE) != 0) CloseHandle(hSourceHandle);
  return TRUE;
}

BOOL GetHandleInformation(HANDLE hObject, LPDWORD lpdwFlags) {
  // The pseudo handle has no table entry whose flags could be read or changed.
  if (is_current_process(hObject)) return fail_with(ERROR_ACCESS_DENIED);
  if (!winsim::detail::object_or_fail(hObject)) return FALSE;
  if (lpdwFlags == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  const int flags = fcntl(fd_of(hObject), F_GETFD);
  if (flags < 0) return fail_with_errno(errno);
  *lpdwFlags = (flags & FD_CLOEXEC) != 0 ? 0 : HANDLE_FLAG_INHERIT;
  return TRUE;
}

BOOL SetHandleInformation(HANDLE hObject, DWORD dwMask, DWORD dwFlags) {
  if (is_current_process(hObject)) return fail_with(ERROR_ACCESS_DENIED);
  if (!winsim::detail::object_or_fail(hObject)) return FALSE;
  if (const auto script = winsim::detail::OnCall("SetHandleInformation", winsim::TargetOf(hObject));
      script.failed()) {
    return fail_with(script.error);
  }
  if ((dwMask & HANDLE_FLAG_INHERIT) == 0) return TRUE;
  const int fd = fd_of(hObject);
  const int flags = fcntl(fd, F_GETFD);
  if (flags < 0) return fail_with_errno(errno);
  const int updated = (dwFlags & HANDLE_FLAG_INHERIT) != 0 ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC;
  if (fcntl(fd, F_SETFD, updated) != 0) return fail_with_errno(errno);
  return TRUE;
}
