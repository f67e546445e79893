#include "platform/sim/win32_control.h"

#include "handle_table.h"

namespace winsim {

void LimitNextWriteFile(HANDLE file, DWORD max_bytes) {
  LimitCall("WriteFile", max_bytes, CallMatch{.target = TargetOf(file)});
}

void FailNextWriteFile(HANDLE file, DWORD error) {
  FailCall("WriteFile", error, CallMatch{.target = TargetOf(file)});
}

std::size_t LiveHandleCount() {
  return detail::HandleTable::instance().size();
}

std::optional<std::string> HandleKindOf(HANDLE handle) {
  auto object = detail::HandleTable::instance().find(handle);
  if (!object) return std::nullopt;
  return std::string(detail::to_string(object->kind()));
}

}  // namespace winsim
