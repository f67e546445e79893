#include "d3d11_hdr/hdr_pass.h"

#include <string>
#include <utility>
#include <vector>

#include "common/system_error.h"

namespace quorv::encode {

using Microsoft::WRL::ComPtr;

void bind_hdr_source(ID3D11DeviceContext* context, ID3D11VertexShader* vertex_shader,
                     ID3D11ShaderResourceView* source) {
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  context->VSSetShader(vertex_shader, nullptr, 0);
  context->PSSetShaderResources(0, 1, &source);
}

void draw_hdr_pass(ID3D11DeviceContext* context, ID3D11PixelShader* pixel_shader,
                   std::initializer_list<ID3D11RenderTargetView*> targets, const D3D11_VIEWPORT& viewport) {
  const std::vector<ID3D11RenderTargetView*> views(targets);
  context->OMSetRenderTargets(static_cast<UINT>(views.size()), views.data(), nullptr);
  context->RSSetViewports(1, &viewport);
  context->PSSetShader(pixel_shader, nullptr, 0);
  context->Draw(3, 0);
}

void unbind_hdr_source(ID3D11DeviceContext* context) {
  ID3D11ShaderResourceView* const no_source = nullptr;
  context->PSSetShaderResources(0, 1, &no_source);
  context->OMSetRenderTargets(0, nullptr, nullptr);
}

D3D11_VIEWPORT hdr_viewport(UINT width, UINT height) {
  return D3D11_VIEWPORT{0, 0, static_cast<FLOAT>(width), static_cast<FLOAT>(height), 0, 1};
}

std::expected<ComPtr<ID3D11DeviceContext>, Error> immediate_context(ID3D11Device* device) {
  ComPtr<ID3D11DeviceContext> context;
  device->GetImmediateContext(context.GetAddressOf());
  if (!context) return std::unexpected(Error("get D3D11 immediate context returned no object"));
  return context;
}

std::expected<ComPtr<ID3D11Resource>, Error> as_resource(ID3D11Texture2D* texture, std::string_view step) {
  if (texture == nullptr) return std::unexpected(check_hr(E_POINTER, step).error());
  ComPtr<ID3D11Resource> resource;
  if (auto cast = check_hr(texture->QueryInterface(IID_PPV_ARGS(resource.GetAddressOf())), step); !cast)
    return std::unexpected(std::move(cast).error());
  return resource;
}

}  // namespace quorv::encode
