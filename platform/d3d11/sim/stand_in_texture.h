#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "platform/sim/d3d11_control.h"
#include "platform/sim/live_objects.h"
#include "texture_layout.h"

namespace winsim {

// A resource answers for its whole chain, as Direct3D resources do.
class StandInTexture final
    : public quorv::com::RuntimeClass<
          quorv::com::ChainInterfaces<ID3D11Texture2D, ID3D11Resource, ID3D11DeviceChild>>,
      public LiveCounted<StandInTexture> {
 public:
  // `desc` is already validated and completed (mip count resolved) by the device, and so is
  // `initial_data` when there is one: one entry per subresource, of which the stand-in keeps the first
  // mip level of each slice.
  StandInTexture(Microsoft::WRL::ComPtr<ID3D11Device> device, const D3D11_TEXTURE2D_DESC& desc,
                 const D3D11_SUBRESOURCE_DATA* initial_data);

  void GetDevice(ID3D11Device** ppDevice) override;
  void GetDesc(D3D11_TEXTURE2D_DESC* pDesc) override;

  TexturePixelLayout layout() const { return layout_; }
  const D3D11_TEXTURE2D_DESC& desc() const { return desc_; }
  ID3D11Device* device() const { return device_.Get(); }
  // `row_pitch` is at least a row.
  void WritePixels(const void* rows, UINT row_pitch);
  std::vector<std::uint8_t> ReadPixels() const;
  // Takes over the pixels of a texture of the same layout, as a copy on the GPU would.
  void CopyPixelsFrom(const StandInTexture& source);
  // One plane of one slice as tight rows, for a draw to read and write; `slice` and `plane` exist.
  void ReadPlaneInto(UINT slice, const PlaneLayout& plane, std::uint8_t* rows) const;
  void WritePlane(UINT slice, const PlaneLayout& plane, const std::uint8_t* rows);

  // The first mip level of `slice` in CPU memory, rows `RowPitch` apart; the context has checked the
  // texture's usage, CPU access and the slice. E_INVALIDARG while a subresource is mapped.
  HRESULT Map(D3D11_MAP type, UINT slice, D3D11_MAPPED_SUBRESOURCE* mapped);
  // A mapping for writing hands its rows back to the texture. Nothing happens when `subresource` is
  // not the one mapped.
  void Unmap(UINT subresource);
  bool mapped() const;

 private:
  // A resource keeps its device alive, as on Windows, so GetDevice always has one to hand out.
  const Microsoft::WRL::ComPtr<ID3D11Device> device_;
  const D3D11_TEXTURE2D_DESC desc_;
  const TexturePixelLayout layout_;
  // A capture thread draws while an encoder reads. The pixels, slice after slice, are allocated on the
  // first write: most textures of a test are never drawn, and the largest would take a gigabyte of zeros.
  mutable std::mutex pixels_mutex_;
  std::vector<std::uint8_t> pixels_;

  std::size_t SliceBytes() const { return std::size_t{layout_.row_bytes} * layout_.rows; }
  // Called under the pixels' lock.
  void AllocatePixels();
  void WriteSlice(UINT slice, const void* rows, UINT row_pitch);

  // Copies a slice's rows in under the pixels' lock; a texture never drawn reads as zeros.
  void ReadSliceInto(UINT slice, std::uint8_t* rows, std::size_t row_pitch) const;

  struct Mapping {
    D3D11_MAP type;
    UINT slice;
    UINT row_pitch;
  };
  // Kept from one mapping to the next: an encoder maps its staging texture every frame, and a fresh
  // buffer of a large frame each time costs more than the copy.
  std::vector<std::uint8_t> mapped_rows_;
  mutable std::mutex mapping_mutex_;
  std::optional<Mapping> mapping_;
};

}  // namespace winsim
