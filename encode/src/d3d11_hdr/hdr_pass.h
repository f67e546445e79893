#pragma once

#include <platform/d3d11.h>

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/system_error.h"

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

// A converter's step that makes an object: one that fails names itself and the system's reason, one that
// succeeds without the object says so.
template <class Interface>
std::expected<void, Error> check_created(HRESULT hr, const Microsoft::WRL::ComPtr<Interface>& object,
                                         std::string_view step) {
  if (auto checked = check_hr(hr, step); !checked) return checked;
  if (!object) return std::unexpected(Error(std::string(step) + " returned no object"));
  return {};
}

// What the converters get from the device first.
std::expected<Microsoft::WRL::ComPtr<ID3D11DeviceContext>, Error> immediate_context(ID3D11Device* device);
// The texture's ID3D11Resource; a missing texture fails the step with E_POINTER, where the call would
// fault.
std::expected<Microsoft::WRL::ComPtr<ID3D11Resource>, Error> as_resource(ID3D11Texture2D* texture,
                                                                         std::string_view step);

}  // namespace quorv::encode
