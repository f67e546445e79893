/*
 * Turns Win32 codes and HRESULTs into Error values carrying system text, and converts text between
 * UTF-8 and UTF-16 for Windows calls. check_hr and check_win32 put the code in a cause link under
 * "<call> failed". The result's code() is therefore empty, while find_code still reaches the code.
 */
#include "common/system_error.h"

#include <cstdio>
#include <limits>

namespace quorv {

std::string system_message(DWORD message_id) {
  WCHAR buffer[512];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      message_id, 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  // A zero length means the system gave no text for the id within the buffer, so the message names
  // the id in hex instead.
  if (length == 0) {
    char fallback[48];
    std::snprintf(fallback, sizeof fallback, "Unknown error 0x%08X", static_cast<unsigned>(message_id));
    return fallback;
  }
  WideStringView text(buffer, length);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.remove_suffix(1);
  auto narrow = to_utf8(text);
  return narrow ? *narrow : std::string("Unreadable error text");
}

Error win32_error(DWORD code) {
  return Error(system_message(code), SystemCode{CodeKind::Win32, code});
}

Error last_win32_error() {
  return win32_error(GetLastError());
}

Error hresult_error(HRESULT hr) {
  // The HRESULT's 32 bits are used directly as the message id.
  const auto value = static_cast<std::uint32_t>(hr);
  return Error(system_message(value), SystemCode{CodeKind::HResult, value});
}

Error hresult_error(HRESULT hr, std::string message) {
  return Error(std::move(message), SystemCode{CodeKind::HResult, static_cast<std::uint32_t>(hr)});
}

std::expected<void, Error> check_hr(HRESULT hr, std::string_view call) {
  if (SUCCEEDED(hr)) return {};
  return std::unexpected(hresult_error(hr).context(std::string(call) + " failed"));
}

std::expected<void, Error> check_win32(BOOL succeeded, std::string_view call) {
  if (succeeded) return {};
  // last_win32_error reads GetLastError before any text is built, so the code belongs to the call
  // that failed.
  return std::unexpected(last_win32_error().context(std::string(call) + " failed"));
}

std::expected<WideString, Error> to_wide(std::string_view utf8) {
  // Empty input returns early, because the conversion reports 0 for it and that would read as
  // failure.
  if (utf8.empty()) return WideString();
  // The API takes an int length, so longer text cannot be passed.
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(Error("text too long to convert"));
  }
  const int length = static_cast<int>(utf8.size());
  // Converts in two passes: first it asks for the needed UTF-16 length, then it converts into a
  // buffer of exactly that size. MB_ERR_INVALID_CHARS makes malformed UTF-8 fail rather than be
  // replaced, and the explicit length means no terminator is counted.
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return std::unexpected(last_win32_error().context("MultiByteToWideChar failed"));
  WideString wide(static_cast<std::size_t>(needed), WCHAR{});
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed) !=
      needed) {
    return std::unexpected(last_win32_error().context("MultiByteToWideChar failed"));
  }
  return wide;
}

std::expected<std::string, Error> to_utf8(WideStringView wide) {
  if (wide.empty()) return std::string();
  if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(Error("text too long to convert"));
  }
  const int length = static_cast<int>(wide.size());
  const int needed =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
  // WC_ERR_INVALID_CHARS makes unpaired surrogates fail rather than become replacement characters.
  if (needed <= 0) return std::unexpected(last_win32_error().context("WideCharToMultiByte failed"));
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, narrow.data(), needed, nullptr,
                          nullptr) != needed) {
    return std::unexpected(last_win32_error().context("WideCharToMultiByte failed"));
  }
  return narrow;
}

std::expected<std::string, Error> field_to_utf8(const WCHAR* field, std::size_t capacity) {
  // Scans at most capacity characters, so a field with no NUL is read in full without running past
  // its end.
  std::size_t length = 0;
  while (length < capacity && field[length] != 0) ++length;
  return to_utf8(WideStringView(field, length));
}

}  // namespace quorv
