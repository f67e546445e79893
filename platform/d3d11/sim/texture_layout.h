#pragma once

#include <cstddef>
#include <optional>

#include "platform/d3d11.h"
#include "platform/sim/d3d11_control.h"

namespace winsim {

// How the first subresource of a texture of this (validated) description lies in memory.
TexturePixelLayout LayoutOf(const D3D11_TEXTURE2D_DESC& desc);

// One plane of a slice: the luma or chroma plane of a 4:2:0 texture, or the whole slice of any other.
struct PlaneLayout {
  UINT width = 0;  // in texels of the plane's view format
  UINT height = 0;
  UINT row_bytes = 0;
  std::size_t offset = 0;  // from the start of the slice
};

// Nothing when the format has no such plane.
std::optional<PlaneLayout> PlaneLayoutOf(const D3D11_TEXTURE2D_DESC& desc, UINT plane);

}  // namespace winsim
