#pragma once

#include <platform/win32.h>

#include <optional>
#include <string_view>

namespace quorv::capture {

// The top-level window that carries `title` (UTF-8), topmost first among the visible ones. Exact: the
// window text equals the title byte for byte. Otherwise the title, lower-cased by Unicode rules, occurs
// anywhere in the window text lower-cased for ASCII letters only; an empty title finds the topmost visible
// window. The capture session resolves its target with it at start, and the capture thread finds its
// window again when the old handle became invalid or hidden.
std::optional<HWND> find_window_by_title(std::string_view title, bool exact);

}  // namespace quorv::capture
