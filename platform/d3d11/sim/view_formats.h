#pragma once

#include <optional>

#include "platform/d3d11.h"

namespace winsim {

// Which formats Direct3D 11 lets a view of a texture take, and which plane such a view sees. A view
// of a typed texture has the texture's format; the video formats are viewed through the formats of
// their planes (NV12: R8 luma, R8G8 chroma; P010: R16 luma, R16G16 chroma; Y410: R10G10B10A2), which
// is also how a view of a planar texture picks its plane. Nothing when the view is not allowed.
std::optional<UINT> PlaneOfView(DXGI_FORMAT texture_format, DXGI_FORMAT view_format);

// The format a view without a description, or with DXGI_FORMAT_UNKNOWN, takes: the texture's own, or
// nothing for the video formats, which need one of their view formats named.
std::optional<DXGI_FORMAT> DefaultViewFormat(DXGI_FORMAT texture_format);

}  // namespace winsim
