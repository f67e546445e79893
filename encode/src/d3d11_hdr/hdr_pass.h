#pragma once

#include <platform/d3d11.h>

#include <expected>
#include <initializer_list>

#include "common/error.h"

namespace quorv::encode {

// A conversion binds its source once, draws one full-screen triangle per pass, and unbinds the source
// and the targets at the end, since the capture writes into the source next and the encoder reads
// the targets.
void bind_hdr_source(ID3D11DeviceContext* context, ID3D11VertexShader* vertex_shader,
                     ID3D11ShaderResourceView* source);
void draw_hdr_pass(ID3D11DeviceContext* context, ID3D11PixelShader* pixel_shader,
                   std::initializer_list<ID3D11RenderTargetView*> targets, const D3D11_VIEWPORT& viewport);
void unbind_hdr_source(ID3D11DeviceContext* context);

// A viewport from the origin, depth 0 to 1.
D3D11_VIEWPORT hdr_viewport(UINT width, UINT height);

// What the converters get from the device first.
std::expected<Microsoft::WRL::ComPtr<ID3D11DeviceContext>, Error> immediate_context(ID3D11Device* device);
std::expected<Microsoft::WRL::ComPtr<ID3D11Resource>, Error> as_resource(ID3D11Texture2D* texture,
                                                                         std::string_view step);

}  // namespace quorv::encode
