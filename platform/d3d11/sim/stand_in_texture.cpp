#include "stand_in_texture.h"

#include <cstring>
#include <utility>

#include "texture_layout.h"

namespace winsim {

StandInTexture::StandInTexture(Microsoft::WRL::ComPtr<ID3D11Device> device, const D3D11_TEXTURE2D_DESC& desc,
                               const D3D11_SUBRESOURCE_DATA* initial_data)
    : device_(std::move(device)), desc_(desc), layout_(LayoutOf(desc)) {
  if (initial_data != nullptr) WritePixels(initial_data->pSysMem, initial_data->SysMemPitch);
}

void StandInTexture::GetDevice(ID3D11Device** ppDevice) {
  if (ppDevice == nullptr) return;
  device_.CopyTo(ppDevice);
}

void StandInTexture::GetDesc(D3D11_TEXTURE2D_DESC* pDesc) {
  if (pDesc != nullptr) *pDesc = desc_;
}

void StandInTexture::WritePixels(const void* rows, UINT row_pitch) {
  std::vector<std::uint8_t> pixels(std::size_t{layout_.row_bytes} * layout_.rows);
  const auto* source = static_cast<const std::uint8_t*>(rows);
  for (UINT row = 0; row < layout_.rows; ++row) {
    std::memcpy(pixels.data() + std::size_t{row} * layout_.row_bytes, source + std::size_t{row} * row_pitch,
                layout_.row_bytes);
  }
  std::lock_guard lock(pixels_mutex_);
  pixels_ = std::move(pixels);
}

std::vector<std::uint8_t> StandInTexture::ReadPixels() const {
  {
    std::lock_guard lock(pixels_mutex_);
    if (!pixels_.empty()) return pixels_;
  }
  return std::vector<std::uint8_t>(std::size_t{layout_.row_bytes} * layout_.rows);
}

}  // namespace winsim
