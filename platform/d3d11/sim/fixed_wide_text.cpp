/*
 * Converts UTF-8 to UTF-16 with two MultiByteToWideChar calls, one to measure and one to fill a
 * temporary string. It then copies what fits into a fixed array that was zeroed first, so the
 * copied text is always NUL-terminated.
 */
#include "fixed_wide_text.h"

#include <algorithm>
#include <string>

namespace winsim {

void CopyToFixedWide(std::string_view text, WCHAR* out, std::size_t capacity) {
  std::fill_n(out, capacity, WCHAR{0});
  if (text.empty() || capacity == 0) return;
  // Without MB_ERR_INVALID_CHARS a stray byte becomes a replacement character rather than a failure.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(std::max(length, 0)), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  std::size_t kept = std::min(wide.size(), capacity - 1);
  // If the cut would leave a lone high surrogate, it is dropped too: with capacity 4, kept is 3,
  // and if unit 2 starts a pair whose second half was cut off, kept becomes 2.
  if (kept > 0 && kept < wide.size() && wide[kept - 1] >= 0xD800 && wide[kept - 1] <= 0xDBFF) --kept;
  std::copy_n(wide.begin(), kept, out);
}

}  // namespace winsim
