#include "stand_in_texture.h"

#include <cstring>
#include <utility>

#include "texture_layout.h"

namespace winsim {
namespace {

// Drivers hand out mapped rows at an aligned pitch, wider than the row when its length is not a multiple;
// callers that assume a tight pitch get caught here as they would on a GPU.
constexpr UINT kMappedRowAlignment = 256;

UINT MappedRowPitch(UINT row_bytes) {
  return (row_bytes + kMappedRowAlignment - 1) / kMappedRowAlignment * kMappedRowAlignment;
}

}  // namespace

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

void StandInTexture::CopyPixelsFrom(const StandInTexture& source) {
  std::vector<std::uint8_t> pixels = source.ReadPixels();
  std::lock_guard lock(pixels_mutex_);
  pixels_ = std::move(pixels);
}

HRESULT StandInTexture::Map(D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE* mapped) {
  std::lock_guard lock(mapping_mutex_);
  if (mapping_) return E_INVALIDARG;
  const UINT row_pitch = MappedRowPitch(layout_.row_bytes);
  Mapping mapping{.type = type, .row_pitch = row_pitch, .rows = {}};
  mapping.rows.resize(std::size_t{row_pitch} * layout_.rows);
  const std::vector<std::uint8_t> pixels = ReadPixels();
  for (UINT row = 0; row < layout_.rows; ++row) {
    std::memcpy(mapping.rows.data() + std::size_t{row} * row_pitch,
                pixels.data() + std::size_t{row} * layout_.row_bytes, layout_.row_bytes);
  }
  mapping_ = std::move(mapping);
  *mapped = D3D11_MAPPED_SUBRESOURCE{
      .pData = mapping_->rows.data(), .RowPitch = row_pitch, .DepthPitch = row_pitch * layout_.rows};
  return S_OK;
}

void StandInTexture::Unmap() {
  std::lock_guard lock(mapping_mutex_);
  if (!mapping_) return;
  if (mapping_->type != D3D11_MAP_READ) WritePixels(mapping_->rows.data(), mapping_->row_pitch);
  mapping_.reset();
}

bool StandInTexture::mapped() const {
  std::lock_guard lock(mapping_mutex_);
  return mapping_.has_value();
}

}  // namespace winsim
