/*
 * Turns a shader resource or render target view description, or its absence, into the completed
 * description and the plane and slices the view covers, or into nothing when the view is refused.
 * Each ResolveView checks the bind flag, fills a whole-texture default when the description is
 * null, then checks the dimension and mip fields. It hands the format and slice range to Planes.
 * Planes resolves UNKNOWN to the default format, picks the plane through PlaneOfView, bounds the
 * slices and looks up that plane's layout. `completed` is written before the dimension checks, so
 * it holds the description even when the result is empty.
 */
#include "view_descriptions.h"

#include "texture_layout.h"
#include "view_formats.h"

namespace winsim {
namespace {

// The format, plane and slices a view names, before the checks common to both kinds of view.
std::optional<ViewedPlanes> Planes(const D3D11_TEXTURE2D_DESC& texture, DXGI_FORMAT format, UINT first_slice,
                                   UINT slice_count) {
  // UNKNOWN takes the texture's own format. NV12, P010 and Y410 have none, so their views must
  // name a plane format.
  if (format == DXGI_FORMAT_UNKNOWN) {
    const std::optional<DXGI_FORMAT> default_format = DefaultViewFormat(texture.Format);
    if (!default_format) return std::nullopt;
    format = *default_format;
  }
  const std::optional<UINT> plane = PlaneOfView(texture.Format, format);
  if (!plane) return std::nullopt;
  // With ArraySize 6, first slice 4 and count 2 passes, while count 3 fails because 3 > 6-4.
  // first_slice >= ArraySize is tested first, so the subtraction never wraps.
  if (slice_count == 0 || first_slice >= texture.ArraySize || slice_count > texture.ArraySize - first_slice)
    return std::nullopt;
  const std::optional<PlaneLayout> layout = PlaneLayoutOf(texture, *plane);
  if (!layout) return std::nullopt;
  return ViewedPlanes{.format = format,
                      .plane = *plane,
                      .layout = *layout,
                      .first_slice = first_slice,
                      .slice_count = slice_count};
}

// The stand-in keeps the first mip level only, so a view must start there and a shader resource view
// may take only that one level (-1: all levels, which is one when the texture has one).
bool SeesFirstMipOnly(const D3D11_TEXTURE2D_DESC& texture, UINT most_detailed, UINT levels) {
  // For a single-level texture, MipLevels of -1 means one level and passes. A three-level texture
  // passes only with an explicit 1.
  return most_detailed == 0 && (levels == 1 || (levels == UINT(-1) && texture.MipLevels == 1));
}

}  // namespace

std::optional<ViewedPlanes> ResolveView(const D3D11_TEXTURE2D_DESC& texture,
                                        const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                        D3D11_SHADER_RESOURCE_VIEW_DESC& completed) {
  // Refused before anything else, so `completed` is left untouched for a texture without the bind
  // flag.
  if ((texture.BindFlags & D3D11_BIND_SHADER_RESOURCE) == 0) return std::nullopt;
  if (desc == nullptr) {
    completed = {};
    // For the video formats this stores UNKNOWN, which Planes refuses again, so a null description
    // on an NV12 texture fails.
    completed.Format = DefaultViewFormat(texture.Format).value_or(DXGI_FORMAT_UNKNOWN);
    if (texture.ArraySize == 1) {
      completed.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
      // The default view takes all of the texture's levels, so SeesFirstMipOnly refuses it unless
      // the texture has exactly one.
      completed.Texture2D = {.MostDetailedMip = 0, .MipLevels = texture.MipLevels};
    } else {
      completed.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
      completed.Texture2DArray = {.MostDetailedMip = 0,
                                  .MipLevels = texture.MipLevels,
                                  .FirstArraySlice = 0,
                                  .ArraySize = texture.ArraySize};
    }
  } else {
    completed = *desc;
  }
  switch (completed.ViewDimension) {
    case D3D11_SRV_DIMENSION_TEXTURE2D:
      // A plain 2D view of an array texture is refused; it needs the array dimension.
      if (texture.ArraySize != 1) return std::nullopt;
      if (!SeesFirstMipOnly(texture, completed.Texture2D.MostDetailedMip, completed.Texture2D.MipLevels))
        return std::nullopt;
      // A plain 2D view covers slice 0 alone.
      return Planes(texture, completed.Format, 0, 1);
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
      if (!SeesFirstMipOnly(texture, completed.Texture2DArray.MostDetailedMip,
                            completed.Texture2DArray.MipLevels))
        return std::nullopt;
      return Planes(texture, completed.Format, completed.Texture2DArray.FirstArraySlice,
                    completed.Texture2DArray.ArraySize);
    default:
      return std::nullopt;
  }
}

std::optional<ViewedPlanes> ResolveView(const D3D11_TEXTURE2D_DESC& texture,
                                        const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                        D3D11_RENDER_TARGET_VIEW_DESC& completed) {
  if ((texture.BindFlags & D3D11_BIND_RENDER_TARGET) == 0) return std::nullopt;
  if (desc == nullptr) {
    completed = {};
    completed.Format = DefaultViewFormat(texture.Format).value_or(DXGI_FORMAT_UNKNOWN);
    if (texture.ArraySize == 1) {
      completed.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
      completed.Texture2D = {.MipSlice = 0};
    } else {
      completed.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
      completed.Texture2DArray = {.MipSlice = 0, .FirstArraySlice = 0, .ArraySize = texture.ArraySize};
    }
  } else {
    // Copied whole, so GetDesc reports what the caller passed.
    completed = *desc;
  }
  switch (completed.ViewDimension) {
    case D3D11_RTV_DIMENSION_TEXTURE2D:
      // A render target may only name mip 0.
      if (texture.ArraySize != 1 || completed.Texture2D.MipSlice != 0) return std::nullopt;
      return Planes(texture, completed.Format, 0, 1);
    case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
      if (completed.Texture2DArray.MipSlice != 0) return std::nullopt;
      return Planes(texture, completed.Format, completed.Texture2DArray.FirstArraySlice,
                    completed.Texture2DArray.ArraySize);
    default:
      return std::nullopt;
  }
}

}  // namespace winsim
