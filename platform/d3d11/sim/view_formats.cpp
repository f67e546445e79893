/*
 * Decides which view formats a texture admits, the plane each one sees, and the format used when
 * none is named. A typed texture allows only its own format, on plane 0. NV12, P010 and Y410 allow
 * only their plane formats, in UNORM or UINT, and have no default format.
 */
#include "view_formats.h"

namespace winsim {

std::optional<UINT> PlaneOfView(DXGI_FORMAT texture_format, DXGI_FORMAT view_format) {
  switch (texture_format) {
    case DXGI_FORMAT_NV12:
      if (view_format == DXGI_FORMAT_R8_UNORM || view_format == DXGI_FORMAT_R8_UINT) return 0;
      if (view_format == DXGI_FORMAT_R8G8_UNORM || view_format == DXGI_FORMAT_R8G8_UINT) return 1;
      return std::nullopt;
    case DXGI_FORMAT_P010:
      if (view_format == DXGI_FORMAT_R16_UNORM || view_format == DXGI_FORMAT_R16_UINT) return 0;
      if (view_format == DXGI_FORMAT_R16G16_UNORM || view_format == DXGI_FORMAT_R16G16_UINT) return 1;
      return std::nullopt;
    case DXGI_FORMAT_Y410:
      if (view_format == DXGI_FORMAT_R10G10B10A2_UNORM || view_format == DXGI_FORMAT_R10G10B10A2_UINT)
        return 0;
      return std::nullopt;
    default:
      // There are no cast families, so an R8G8B8A8_UNORM texture viewed as R8G8B8A8_UNORM_SRGB is
      // refused.
      if (view_format == texture_format) return 0;
      return std::nullopt;
  }
}

std::optional<DXGI_FORMAT> DefaultViewFormat(DXGI_FORMAT texture_format) {
  switch (texture_format) {
    case DXGI_FORMAT_NV12:
    case DXGI_FORMAT_P010:
    case DXGI_FORMAT_Y410:
      return std::nullopt;
    default:
      return texture_format;
  }
}

}  // namespace winsim
