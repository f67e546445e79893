#pragma once

#include <optional>

#include "platform/d3d11.h"
#include "stand_in_views.h"

namespace winsim {

// The checks Direct3D makes on a view of `texture` with the given description (null: the default view
// of the whole texture), and what the view then sees. `completed` is the description GetDesc reports.
// Nothing when Direct3D refuses the view (E_INVALIDARG).
std::optional<ViewedPlanes> ResolveView(const D3D11_TEXTURE2D_DESC& texture,
                                        const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                        D3D11_SHADER_RESOURCE_VIEW_DESC& completed);
std::optional<ViewedPlanes> ResolveView(const D3D11_TEXTURE2D_DESC& texture,
                                        const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                        D3D11_RENDER_TARGET_VIEW_DESC& completed);

}  // namespace winsim
