#include "texture_layout.h"

namespace winsim {

TexturePixelLayout LayoutOf(const D3D11_TEXTURE2D_DESC& desc) {
  switch (desc.Format) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
      return {.row_bytes = desc.Width * 8, .rows = desc.Height};
    case DXGI_FORMAT_R16_UINT:
      return {.row_bytes = desc.Width * 2, .rows = desc.Height};
    // The chroma plane follows the luma plane with half its rows, each row holding width/2 pairs of
    // samples, so a chroma row is as long as a luma row.
    case DXGI_FORMAT_NV12:
      return {.row_bytes = desc.Width, .rows = desc.Height + desc.Height / 2};
    case DXGI_FORMAT_P010:
      return {.row_bytes = desc.Width * 2, .rows = desc.Height + desc.Height / 2};
    default:
      return {.row_bytes = desc.Width * 4, .rows = desc.Height};
  }
}

std::optional<PlaneLayout> PlaneLayoutOf(const D3D11_TEXTURE2D_DESC& desc, UINT plane) {
  const TexturePixelLayout layout = LayoutOf(desc);
  const bool planar = desc.Format == DXGI_FORMAT_NV12 || desc.Format == DXGI_FORMAT_P010;
  if (plane == 0) {
    return PlaneLayout{
        .width = desc.Width, .height = desc.Height, .row_bytes = layout.row_bytes, .offset = 0};
  }
  if (plane == 1 && planar) {
    return PlaneLayout{.width = desc.Width / 2,
                       .height = desc.Height / 2,
                       .row_bytes = layout.row_bytes,
                       .offset = std::size_t{layout.row_bytes} * desc.Height};
  }
  return std::nullopt;
}

}  // namespace winsim
