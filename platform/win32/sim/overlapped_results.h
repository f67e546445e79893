#pragma once

// Where overlapped I/O leaves its results: the caller's OVERLAPPED, its event, and the Win32 error that
// GetOverlappedResult reports, which the I/O's finisher worked out from its status.

#include <cstdint>

#include "platform/win32.h"

namespace winsim::detail {

// The I/O is pending: Internal is STATUS_PENDING, InternalHigh 0, and the event is reset.
void overlapped_started(OVERLAPPED* overlapped);
// The I/O finished: fills in the OVERLAPPED, sets its event and wakes GetOverlappedResult's waiters. The
// OVERLAPPED is not touched afterwards; its owner may reuse it at once.
void overlapped_finished(OVERLAPPED* overlapped, std::int32_t status, DWORD error, ULONG_PTR information);

}  // namespace winsim::detail
