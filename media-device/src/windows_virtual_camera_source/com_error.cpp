#include "windows_virtual_camera_source/com_error.h"

#include <platform/mf.h>

#include <algorithm>
#include <limits>

#include "common/system_error.h"

namespace quorv::vcam {
namespace {

// The older way to leave a description: an error object of our own. The text is a courtesy; when it
// cannot be attached, the HRESULT still says what matters.
void set_error_info(WideString& text) {
  Microsoft::WRL::ComPtr<ICreateErrorInfo> created;
  Microsoft::WRL::ComPtr<IErrorInfo> info;
  if (SUCCEEDED(CreateErrorInfo(created.GetAddressOf())) && SUCCEEDED(created->SetDescription(text.data())) &&
      SUCCEEDED(created.As(&info))) {
    SetErrorInfo(0, info.Get());
  }
}

}  // namespace

HRESULT report_camera_error(const Error& error) {
  constexpr HRESULT kCode = MF_E_INVALIDMEDIATYPE;
  auto text = to_wide(error.chain());
  if (!text) return kCode;
  // The system's error object answers IRestrictedErrorInfo and IErrorInfo, so the frame server finds the
  // text whichever it asks for. A runtime that reports it originated nothing (where the call is a stub)
  // would lose the text, so it then goes the older way.
  const auto length =
      static_cast<UINT>(std::min<std::size_t>(text->size(), std::numeric_limits<UINT>::max()));
  if (!RoOriginateErrorW(kCode, length, text->c_str())) set_error_info(*text);
  return kCode;
}

}  // namespace quorv::vcam
