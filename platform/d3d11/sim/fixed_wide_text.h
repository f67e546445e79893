#pragma once

#include <cstddef>
#include <string_view>

#include "platform/win32.h"

namespace winsim {

// Writes UTF-8 `text` as UTF-16 into a fixed array of a description structure, NUL-terminated and cut
// short to fit (never in the middle of a surrogate pair), as DXGI fills its name fields.
void CopyToFixedWide(std::string_view text, WCHAR* out, std::size_t capacity);

template <std::size_t N>
void CopyToFixedWide(std::string_view text, WCHAR (&out)[N]) {
  CopyToFixedWide(text, out, N);
}

}  // namespace winsim
