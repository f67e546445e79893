#pragma once

// Conversions between counted strings and the stand-in's own text.

#include <string>
#include <string_view>

#include "platform/ntddk.h"

namespace winsim::kmdf::detail {

std::u16string text_of(const UNICODE_STRING& string);
std::u16string ascii_to_utf16(std::string_view text);
// The kernel's case folding for the characters our names use (ASCII letters).
WCHAR upcase(WCHAR unit);
bool equal_ignoring_case(std::u16string_view a, std::u16string_view b);

}  // namespace winsim::kmdf::detail
