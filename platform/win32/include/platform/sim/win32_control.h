#pragma once

// Test controls of the Win32 stand-in. System code never includes this header.

#include <platform/win32.h>

namespace winsim {

// Scripts the next WriteFile call on `file`: it writes at most `max_bytes` of what it is given (0
// reports success with nothing written), as a pipe may under pressure. One-shot; calls stack in order.
void LimitNextWriteFile(HANDLE file, DWORD max_bytes);

// Scripts the next WriteFile call on `file` to fail with `error` without writing anything.
void FailNextWriteFile(HANDLE file, DWORD error);

// Drops every script that has not been used.
void ClearWriteFileScripts();

}  // namespace winsim
