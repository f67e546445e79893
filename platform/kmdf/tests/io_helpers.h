#pragma once

// Helpers of the driver tests: waiting for another thread, sending I/O controls the Win32 way, and how
// many requests a queue holds.

#include <platform/kmdf.h>
#include <platform/win32.h>

#include "eventually.h"

namespace kmdf_test {

struct IoResult {
  BOOL ok = FALSE;
  DWORD error = ERROR_SUCCESS;
  DWORD bytes = 0;
};

inline IoResult control(HANDLE handle, DWORD code, const void* input, DWORD input_size, void* output,
                        DWORD output_size) {
  IoResult result;
  result.ok = DeviceIoControl(handle, code, const_cast<void*>(input), input_size, output, output_size,
                              &result.bytes, nullptr);
  result.error = result.ok ? ERROR_SUCCESS : GetLastError();
  return result;
}

struct QueueCounts {
  ULONG waiting = 0;
  ULONG with_driver = 0;
};

inline QueueCounts counts_of(WDFQUEUE queue) {
  QueueCounts counts;
  WdfIoQueueGetState(queue, &counts.waiting, &counts.with_driver);
  return counts;
}

}  // namespace kmdf_test
