#pragma once

#include <platform/com.h>
#include <platform/win32.h>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "common/error.h"

namespace quorv {

// An error for a Win32 code, with the system's text for it.
Error win32_error(DWORD code);
// The calling thread's GetLastError as an error value.
Error last_win32_error();
// An error for an HRESULT with the system's text, or with our own message (the E_FAIL convention).
Error hresult_error(HRESULT hr);
Error hresult_error(HRESULT hr, std::string message);

// The outcome of one system call, named in the error so that a run of calls reads one line per call:
//   if (auto checked = check_hr(device->CreateTexture2D(...), "CreateTexture2D"); !checked) ...
// A failure reads "<call> failed: <system text> (<code>)", the code staying in the cause for find_code.
std::expected<void, Error> check_hr(HRESULT hr, std::string_view call);
// The Win32 form: a FALSE result fails with the thread's GetLastError, which must not have been touched
// since the call, so pass the call itself as the argument.
std::expected<void, Error> check_win32(BOOL succeeded, std::string_view call);

// The system's message text for a code, without the trailing line break Windows adds.
std::string system_message(DWORD message_id);

using WideString = std::basic_string<WCHAR>;
using WideStringView = std::basic_string_view<WCHAR>;

std::expected<WideString, Error> to_wide(std::string_view utf8);
std::expected<std::string, Error> to_utf8(WideStringView wide);
// A fixed-size UTF-16 field of a Windows structure (a device name), which ends at its first NUL or fills
// the field.
std::expected<std::string, Error> field_to_utf8(const WCHAR* field, std::size_t capacity);

}  // namespace quorv
