#include "common/environment.h"

#include <platform/win32.h>

#include "common/system_error.h"

namespace quorv {

EnvironmentValue read_environment_variable(std::string_view name) {
  auto wide_name = to_wide(name);
  if (!wide_name || wide_name->empty()) return EnvironmentValue::unset();
  WideString value;
  // Another thread may change the variable between the size query and the read: ask again until the
  // value fits in what was made room for.
  DWORD room = GetEnvironmentVariableW(wide_name->c_str(), nullptr, 0);
  while (true) {
    if (room == 0) return EnvironmentValue::unset();
    value.assign(room, WCHAR{});
    // A successful read leaves the last error as it was, and an empty value reads as length 0 too.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name->c_str(), value.data(), room);
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return EnvironmentValue::unset();
    if (length < room) {
      value.resize(length);
      break;
    }
    room = length;
  }
  auto text = to_utf8(value);
  if (!text) return EnvironmentValue::not_unicode();
  return EnvironmentValue::set(std::move(*text));
}

}  // namespace quorv
