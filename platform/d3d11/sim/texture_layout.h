#pragma once

#include "platform/d3d11.h"
#include "platform/sim/d3d11_control.h"

namespace winsim {

// How the first subresource of a texture of this (validated) description lies in memory.
TexturePixelLayout LayoutOf(const D3D11_TEXTURE2D_DESC& desc);

}  // namespace winsim
