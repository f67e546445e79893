/*
 * Keeps the first mip level of every slice of a 2D texture in CPU memory, packed tightly slice
 * after slice at the layout's row width. The buffer is allocated on the first write, and reads
 * before that return zeros. Initial data, WritePixels, WritePlane and Unmap all write under
 * pixels_mutex_. Map copies one slice into a reused buffer at a 256-aligned pitch under
 * mapping_mutex_. Only one mapping may exist at a time, and Unmap writes the rows back unless the
 * slice was mapped for reading.
 */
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
  // Rounds up to the next multiple of 256: a 100-texel B8G8R8A8 row of 400 bytes gets a pitch of
  // 512, while 1920 texels (7680 bytes) stay at 7680.
  return (row_bytes + kMappedRowAlignment - 1) / kMappedRowAlignment * kMappedRowAlignment;
}

}  // namespace

StandInTexture::StandInTexture(Microsoft::WRL::ComPtr<ID3D11Device> device, const D3D11_TEXTURE2D_DESC& desc,
                               const D3D11_SUBRESOURCE_DATA* initial_data)
    : device_(std::move(device)), desc_(desc), layout_(LayoutOf(desc)) {
  if (initial_data == nullptr) return;
  for (UINT slice = 0; slice < desc_.ArraySize; ++slice) {
    // Entries are ordered slice by slice with MipLevels entries each, so with 3 mips slice 2 takes
    // entry 6, its first mip level.
    const D3D11_SUBRESOURCE_DATA& data = initial_data[std::size_t{slice} * desc_.MipLevels];
    WriteSlice(slice, data.pSysMem, data.SysMemPitch);
  }
}

void StandInTexture::GetDevice(ID3D11Device** ppDevice) {
  if (ppDevice == nullptr) return;
  device_.CopyTo(ppDevice);
}

void StandInTexture::GetDesc(D3D11_TEXTURE2D_DESC* pDesc) {
  if (pDesc != nullptr) *pDesc = desc_;
}

void StandInTexture::WritePixels(const void* rows, UINT row_pitch) {
  WriteSlice(0, rows, row_pitch);
}

void StandInTexture::AllocatePixels() {
  // Sized once for every slice, so any slice offset computed later lies inside the buffer.
  if (pixels_.empty()) pixels_.resize(SliceBytes() * desc_.ArraySize);
}

void StandInTexture::WriteSlice(UINT slice, const void* rows, UINT row_pitch) {
  const auto* source = static_cast<const std::uint8_t*>(rows);
  std::lock_guard lock(pixels_mutex_);
  AllocatePixels();
  // Source rows are read `row_pitch` apart and stored tightly, `row_bytes` apart.
  std::uint8_t* to = pixels_.data() + SliceBytes() * slice;
  for (UINT row = 0; row < layout_.rows; ++row) {
    std::memcpy(to + std::size_t{row} * layout_.row_bytes, source + std::size_t{row} * row_pitch,
                layout_.row_bytes);
  }
}

void StandInTexture::ReadPlaneInto(UINT slice, const PlaneLayout& plane, std::uint8_t* rows) const {
  const std::size_t bytes = std::size_t{plane.row_bytes} * plane.height;
  std::lock_guard lock(pixels_mutex_);
  if (pixels_.empty()) {
    std::memset(rows, 0, bytes);
  } else {
    // `plane.offset` counts from the start of the slice, so an NV12 chroma plane starts row_bytes
    // * Height bytes into it.
    std::memcpy(rows, pixels_.data() + SliceBytes() * slice + plane.offset, bytes);
  }
}

void StandInTexture::WritePlane(UINT slice, const PlaneLayout& plane, const std::uint8_t* rows) {
  std::lock_guard lock(pixels_mutex_);
  AllocatePixels();
  std::memcpy(pixels_.data() + SliceBytes() * slice + plane.offset, rows,
              std::size_t{plane.row_bytes} * plane.height);
}

std::vector<std::uint8_t> StandInTexture::ReadPixels() const {
  std::vector<std::uint8_t> pixels(std::size_t{layout_.row_bytes} * layout_.rows);
  ReadSliceInto(0, pixels.data(), layout_.row_bytes);
  return pixels;
}

void StandInTexture::ReadSliceInto(UINT slice, std::uint8_t* rows, std::size_t row_pitch) const {
  std::lock_guard lock(pixels_mutex_);
  for (UINT row = 0; row < layout_.rows; ++row) {
    std::uint8_t* to = rows + std::size_t{row} * row_pitch;
    if (pixels_.empty()) {
      std::memset(to, 0, layout_.row_bytes);
    } else {
      std::memcpy(to, pixels_.data() + SliceBytes() * slice + std::size_t{row} * layout_.row_bytes,
                  layout_.row_bytes);
    }
  }
}

void StandInTexture::CopyPixelsFrom(const StandInTexture& source) {
  // Copying onto itself returns early, because scoped_lock would otherwise try to lock the same
  // mutex twice.
  if (&source == this) return;
  // The context has checked that the layouts match; both locks at once keep a concurrent copy the other
  // way round from deadlocking.
  std::scoped_lock lock(pixels_mutex_, source.pixels_mutex_);
  pixels_ = source.pixels_;
}

HRESULT StandInTexture::Map(D3D11_MAP type, UINT slice, D3D11_MAPPED_SUBRESOURCE* mapped) {
  std::lock_guard lock(mapping_mutex_);
  // A second Map while one is open fails and leaves the first mapping untouched.
  if (mapping_) return E_INVALIDARG;
  const UINT row_pitch = MappedRowPitch(layout_.row_bytes);
  mapped_rows_.resize(std::size_t{row_pitch} * layout_.rows);
  // The pixels' lock is taken inside the mapping lock; Unmap keeps that same order through
  // WriteSlice.
  ReadSliceInto(slice, mapped_rows_.data(), row_pitch);
  mapping_ = Mapping{.type = type, .slice = slice, .row_pitch = row_pitch};
  *mapped = D3D11_MAPPED_SUBRESOURCE{
      .pData = mapped_rows_.data(), .RowPitch = row_pitch, .DepthPitch = row_pitch * layout_.rows};
  return S_OK;
}

void StandInTexture::Unmap(UINT subresource) {
  std::lock_guard lock(mapping_mutex_);
  // The subresource index of a slice's first mip is slice * MipLevels, so slice 1 of a 4-mip
  // texture is 4. Any other index leaves the mapping open.
  if (!mapping_ || subresource != mapping_->slice * desc_.MipLevels) return;
  // The rows are written back at the mapped pitch, which drops the alignment padding.
  if (mapping_->type != D3D11_MAP_READ) WriteSlice(mapping_->slice, mapped_rows_.data(), mapping_->row_pitch);
  mapping_.reset();
}

bool StandInTexture::mapped() const {
  std::lock_guard lock(mapping_mutex_);
  return mapping_.has_value();
}

}  // namespace winsim
