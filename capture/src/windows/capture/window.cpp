#include "windows/capture/window.h"

#include <limits>
#include <string>

#include "common/system_error.h"

namespace quorv::capture {
namespace {

// GetWindowTextW's buffer: titles longer than 511 units are compared as it truncates them.
constexpr int kWindowTextUnits = 512;

// Conversions that replace what is not valid rather than fail: a window text is whatever its owner set,
// and a title that holds one broken character must still be comparable.
WideString widen(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int length = static_cast<int>(utf8.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  WideString wide(static_cast<std::size_t>(needed), WCHAR{});
  const int converted = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
  wide.resize(static_cast<std::size_t>(converted > 0 ? converted : 0));
  return wide;
}

std::string narrow(WideStringView wide) {
  if (wide.empty() || wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int length = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string text(static_cast<std::size_t>(needed), '\0');
  const int converted =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), needed, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(converted > 0 ? converted : 0));
  return text;
}

void lower_ascii(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// The invariant locale's lower case, so that a key typed in capitals of any script finds a title written
// in its small letters. Should the mapping fail, ASCII lower case still lets ASCII titles be found.
std::string lower_unicode(std::string_view title) {
  const WideString wide = widen(title);
  if (!wide.empty()) {
    const int length = static_cast<int>(wide.size());
    const int needed = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), length, nullptr, 0,
                                     nullptr, nullptr, 0);
    if (needed > 0) {
      WideString lower(static_cast<std::size_t>(needed), WCHAR{});
      const int mapped = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), length,
                                       lower.data(), needed, nullptr, nullptr, 0);
      if (mapped > 0 && mapped <= needed) {
        return narrow(WideStringView(lower.data(), static_cast<std::size_t>(mapped)));
      }
    }
  }
  std::string fallback(title);
  lower_ascii(fallback);
  return fallback;
}

struct WindowSearch {
  std::string key;
  bool exact = false;
  HWND found = nullptr;
};

BOOL WINAPI match_window(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<WindowSearch*>(context);
  if (!IsWindowVisible(window)) return TRUE;
  WCHAR buffer[kWindowTextUnits];
  const int read = GetWindowTextW(window, buffer, kWindowTextUnits);
  // Bounds before use: a count beyond the buffer would be a fault of the call, not text.
  const std::size_t units = read > 0 && read < kWindowTextUnits ? static_cast<std::size_t>(read) : 0;
  std::string text = narrow(WideStringView(buffer, units));
  bool matches;
  if (search.exact) {
    matches = text == search.key;
  } else {
    // Only ASCII letters: a window text is not mapped by locale rules, so "é" in a key never finds "É".
    lower_ascii(text);
    matches = text.find(search.key) != std::string::npos;
  }
  if (!matches) return TRUE;
  search.found = window;
  return FALSE;
}

}  // namespace

std::optional<HWND> find_window_by_title(std::string_view title, bool exact) {
  WindowSearch search{.key = exact ? std::string(title) : lower_unicode(title), .exact = exact};
  // A failing enumeration leaves what it reported so far; stopping at a match is reported as a failure too.
  static_cast<void>(EnumWindows(match_window, reinterpret_cast<LPARAM>(&search)));
  if (search.found == nullptr) return std::nullopt;
  return search.found;
}

}  // namespace quorv::capture
