#pragma once

#include <optional>

#include "platform/win32.h"

namespace winsim::detail {

// What a scripted WriteFile call does instead of, or on top of, the real write.
struct WriteScript {
  std::optional<DWORD> max_bytes;  // write at most this much
  std::optional<DWORD> error;      // fail with this code, writing nothing
};

// The next script for this descriptor, if a test left one.
std::optional<WriteScript> take_write_script(int fd);

}  // namespace winsim::detail
