#pragma once

namespace winsim::detail {

// Drops what is known about the process whose handle (a pidfd) is being closed; no-op for other handles.
void forget_process(int fd);

}  // namespace winsim::detail
