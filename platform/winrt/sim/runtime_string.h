#pragma once

#include <string_view>

#include "platform/winrt.h"

namespace winsim::detail {

// The text of a stand-in HSTRING; empty for null.
std::u16string_view StringText(HSTRING string);

}  // namespace winsim::detail
