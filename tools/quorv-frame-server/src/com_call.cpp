#include "com_call.h"

#include <optional>
#include <string>

#include "common/system_error.h"

namespace quorv::frame_server {
namespace {

// Takes the thread's error information, which also clears it, so that a later failure never shows an
// older description.
std::optional<std::string> thread_error_description() {
  Microsoft::WRL::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info) return std::nullopt;
  BSTR description = nullptr;
  if (FAILED(info->GetDescription(&description)) || description == nullptr) return std::nullopt;
  auto text = to_utf8(WideStringView(description, SysStringLen(description)));
  SysFreeString(description);
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

}  // namespace

std::expected<void, Error> check_com(HRESULT hr, std::string_view call) {
  if (SUCCEEDED(hr)) return {};
  const auto description = thread_error_description();
  Error error = description ? hresult_error(hr, *description) : hresult_error(hr);
  return std::unexpected(std::move(error).context(std::string(call) + " failed"));
}

}  // namespace quorv::frame_server
