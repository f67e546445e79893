#include "windows_virtual_camera_source/com_error.h"

#include <platform/mf.h>

#include "common/system_error.h"

namespace quorv::vcam {

HRESULT report_camera_error(const Error& error) {
  // The description is a courtesy: when it cannot be attached, the HRESULT still says what matters.
  Microsoft::WRL::ComPtr<ICreateErrorInfo> created;
  Microsoft::WRL::ComPtr<IErrorInfo> info;
  auto text = to_wide(error.chain());
  if (text && SUCCEEDED(CreateErrorInfo(created.GetAddressOf())) &&
      SUCCEEDED(created->SetDescription(text->data())) && SUCCEEDED(created.As(&info))) {
    SetErrorInfo(0, info.Get());
  }
  return MF_E_INVALIDMEDIATYPE;
}

}  // namespace quorv::vcam
