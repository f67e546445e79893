#include "capture_item.h"

namespace winsim {

StandInCaptureItem::StandInCaptureItem(const WorldOutput& output)
    : size_{output.desktop.right - output.desktop.left, output.desktop.bottom - output.desktop.top},
      refresh_hz_(output.refresh_hz) {}

HRESULT StandInCaptureItem::get_DisplayName(HSTRING* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  return S_OK;
}

HRESULT StandInCaptureItem::get_Size(ABI::Windows::Graphics::SizeInt32* value) {
  if (value == nullptr) return E_POINTER;
  *value = size_;
  return S_OK;
}

}  // namespace winsim
