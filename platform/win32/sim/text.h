#pragma once

#include <string>
#include <string_view>

#include "platform/win32.h"

namespace winsim::detail {

// Strict UTF-8 <-> UTF-16 conversion shared by the stand-in's own wide-text entry points.
bool utf8_to_utf16(std::string_view in, std::u16string& out);
bool utf16_to_utf8(std::u16string_view in, std::string& out);

}  // namespace winsim::detail
