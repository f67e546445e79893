#include "com_call.h"

#include <optional>
#include <string>

#include "common/system_error.h"

namespace quorv::frame_server {
namespace {

// Owns a BSTR that a call handed out.
struct BstrText {
  BSTR text = nullptr;
  BstrText() = default;
  BstrText(const BstrText&) = delete;
  BstrText& operator=(const BstrText&) = delete;
  ~BstrText() { SysFreeString(text); }

  std::optional<std::string> utf8() const {
    if (text == nullptr) return std::nullopt;
    auto converted = to_utf8(WideStringView(text, SysStringLen(text)));
    if (!converted || converted->empty()) return std::nullopt;
    return *converted;
  }
};

// Takes the thread's error information, which also clears it, so that a later failure never shows an
// older description. An error the Windows Runtime originated says which code it belongs to and carries
// the originator's own text apart from the system's; one for another code is an older failure's.
std::optional<std::string> thread_error_description(HRESULT failed) {
  Microsoft::WRL::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info) return std::nullopt;
  Microsoft::WRL::ComPtr<IRestrictedErrorInfo> restricted;
  if (SUCCEEDED(info.As(&restricted))) {
    BstrText description;
    BstrText restricted_description;
    BstrText capability;
    HRESULT code = S_OK;
    if (FAILED(restricted->GetErrorDetails(&description.text, &code, &restricted_description.text,
                                           &capability.text)) ||
        code != failed)
      return std::nullopt;
    return restricted_description.utf8();
  }
  BstrText description;
  if (FAILED(info->GetDescription(&description.text))) return std::nullopt;
  return description.utf8();
}

}  // namespace

std::expected<void, Error> check_com(HRESULT hr, std::string_view call) {
  if (SUCCEEDED(hr)) return {};
  const auto description = thread_error_description(hr);
  Error error = description ? hresult_error(hr, *description) : hresult_error(hr);
  return std::unexpected(std::move(error).context(std::string(call) + " failed"));
}

}  // namespace quorv::frame_server
