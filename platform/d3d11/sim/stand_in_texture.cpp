#include "stand_in_texture.h"

#include <atomic>
#include <utility>

namespace winsim {
namespace {

std::atomic<std::int64_t> live_textures{0};

}  // namespace

StandInTexture::StandInTexture(Microsoft::WRL::ComPtr<ID3D11Device> device, const D3D11_TEXTURE2D_DESC& desc)
    : device_(std::move(device)), desc_(desc) {
  live_textures.fetch_add(1, std::memory_order_acq_rel);
}

StandInTexture::~StandInTexture() {
  live_textures.fetch_sub(1, std::memory_order_acq_rel);
}

void StandInTexture::GetDevice(ID3D11Device** ppDevice) {
  if (ppDevice == nullptr) return;
  device_.CopyTo(ppDevice);
}

void StandInTexture::GetDesc(D3D11_TEXTURE2D_DESC* pDesc) {
  if (pDesc != nullptr) *pDesc = desc_;
}

std::int64_t StandInTexture::LiveCount() {
  return live_textures.load(std::memory_order_acquire);
}

}  // namespace winsim
