// LCMapStringEx for lower-casing in the invariant locale: one code point to one, by the C library's
// Unicode tables (C.UTF-8), so the result has the length of the input as Windows' mapping has.

#include <locale.h>
#include <wctype.h>

#include <cstring>
#include <string>

#include "last_error.h"
#include "platform/sim/call_script.h"
#include "platform/win32.h"

namespace {

// The C library's case tables, without touching the process's global locale.
locale_t unicode_ctype() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t to_lower(char32_t c) {
  const locale_t locale = unicode_ctype();
  if (locale == static_cast<locale_t>(nullptr)) {
    // Without the Unicode tables only ASCII can be mapped with certainty.
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
  }
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

bool high_surrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool low_surrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Maps in place; a lone surrogate stays as it is, and a mapping that would change the number of units
// (none does in Unicode's simple case mapping) is not applied, so lengths never change.
void lower_case(std::u16string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (high_surrogate(text[i]) && i + 1 < text.size() && low_surrogate(text[i + 1])) {
      const char32_t c = 0x10000 + ((char32_t{text[i]} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
      const char32_t lower = to_lower(c);
      if (lower >= 0x10000 && lower <= 0x10FFFF) {
        text[i] = static_cast<char16_t>(0xD800 + ((lower - 0x10000) >> 10));
        text[i + 1] = static_cast<char16_t>(0xDC00 + ((lower - 0x10000) & 0x3FF));
      }
      ++i;
    } else if (!high_surrogate(text[i]) && !low_surrogate(text[i])) {
      const char32_t lower = to_lower(text[i]);
      if (lower < 0x10000 && !high_surrogate(static_cast<char16_t>(lower)) &&
          !low_surrogate(static_cast<char16_t>(lower))) {
        text[i] = static_cast<char16_t>(lower);
      }
    }
  }
}

}  // namespace

int LCMapStringEx(LPCWSTR lpLocaleName, DWORD dwMapFlags, LPCWSTR lpSrcStr, int cchSrc, LPWSTR lpDestStr,
                  int cchDest, LPNLSVERSIONINFO lpVersionInformation, LPVOID lpReserved, LPARAM sortHandle) {
  const auto outcome = winsim::detail::OnCall("LCMapStringEx", winsim::kAnyTarget);
  if (outcome.failed()) {
    SetLastError(outcome.error);
    return 0;
  }
  // Only the invariant locale (and the user's, by its null name) is known to the stand-in.
  const bool known_locale = lpLocaleName == nullptr || lpLocaleName[0] == 0;
  if (!known_locale || lpSrcStr == nullptr || cchSrc == 0 || cchDest < 0 ||
      (cchDest > 0 && lpDestStr == nullptr) || lpVersionInformation != nullptr || lpReserved != nullptr ||
      sortHandle != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwMapFlags != LCMAP_LOWERCASE) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // -1: a NUL-terminated input whose terminator is mapped and counted too.
  const std::size_t length =
      cchSrc < 0 ? std::char_traits<char16_t>::length(lpSrcStr) + 1 : static_cast<std::size_t>(cchSrc);
  std::u16string text(lpSrcStr, length);
  lower_case(text);
  if (cchDest == 0) return static_cast<int>(text.size());
  if (text.size() > static_cast<std::size_t>(cchDest)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpDestStr, text.data(), text.size() * sizeof(WCHAR));
  return static_cast<int>(text.size());
}
