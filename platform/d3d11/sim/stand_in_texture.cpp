#include "stand_in_texture.h"

#include <utility>

namespace winsim {
StandInTexture::StandInTexture(Microsoft::WRL::ComPtr<ID3D11Device> device, const D3D11_TEXTURE2D_DESC& desc)
    : device_(std::move(device)), desc_(desc) {}

void StandInTexture::GetDevice(ID3D11Device** ppDevice) {
  if (ppDevice == nullptr) return;
  device_.CopyTo(ppDevice);
}

void StandInTexture::GetDesc(D3D11_TEXTURE2D_DESC* pDesc) {
  if (pDesc != nullptr) *pDesc = desc_;
}

}  // namespace winsim
