#include "d3d11_hdr/hdr_p010_converter.h"

#include <utility>

#include "common/system_error.h"
#include "d3d11_hdr/hdr_pass.h"
#include "d3d11_hdr/hdr_shaders.h"

namespace quorv::encode {
namespace {

using Microsoft::WRL::ComPtr;

std::expected<ComPtr<ID3D11RenderTargetView>, Error> plane_view(ID3D11Device* device, ID3D11Resource* texture,
                                                                DXGI_FORMAT format) {
  D3D11_RENDER_TARGET_VIEW_DESC desc{};
  desc.Format = format;
  desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
  desc.Texture2D.MipSlice = 0;
  ComPtr<ID3D11RenderTargetView> view;
  if (auto created = check_hr(device->CreateRenderTargetView(texture, &desc, view.GetAddressOf()),
                              "create P010 plane render target");
      !created) {
    return std::unexpected(std::move(created).error());
  }
  return view;
}

}  // namespace

std::expected<std::unique_ptr<HdrP010Converter>, Error> HdrP010Converter::create(ID3D11Device* device,
                                                                                 UINT width, UINT height,
                                                                                 UINT bind_flags) {
  if (width % 2 != 0 || height % 2 != 0) return std::unexpected(Error("P010 dimensions must be even"));
  std::unique_ptr<HdrP010Converter> converter(new HdrP010Converter());
  converter->device_ = device;
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_P010;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = bind_flags;
  if (auto created = check_created(device->CreateTexture2D(&desc, nullptr, converter->output_.GetAddressOf()),
                                   converter->output_, "CreateTexture2D(DXGI_FORMAT(104))");
      !created) {
    return std::unexpected(std::move(created).error());
  }
  auto context = immediate_context(device);
  if (!context) return std::unexpected(std::move(context).error());
  converter->context_ = *context;
  auto resource = as_resource(converter->output_.Get(), "cast P010 texture");
  if (!resource) return std::unexpected(std::move(resource).error());
  auto luma = plane_view(device, resource->Get(), DXGI_FORMAT_R16_UNORM);
  if (!luma) return std::unexpected(std::move(luma).error());
  auto chroma = plane_view(device, resource->Get(), DXGI_FORMAT_R16G16_UNORM);
  if (!chroma) return std::unexpected(std::move(chroma).error());
  converter->luma_view_ = *luma;
  converter->chroma_view_ = *chroma;
  auto vertex_shader = create_hdr_vertex_shader(device);
  if (!vertex_shader) return std::unexpected(std::move(vertex_shader).error());
  auto luma_shader = create_hdr_pixel_shader(device, "y_main");
  if (!luma_shader) return std::unexpected(std::move(luma_shader).error());
  auto chroma_shader = create_hdr_pixel_shader(device, "uv_main");
  if (!chroma_shader) return std::unexpected(std::move(chroma_shader).error());
  converter->vertex_shader_ = *vertex_shader;
  converter->luma_shader_ = *luma_shader;
  converter->chroma_shader_ = *chroma_shader;
  converter->luma_viewport_ = hdr_viewport(width, height);
  converter->chroma_viewport_ = hdr_viewport(width / 2, height / 2);
  return converter;
}

std::expected<ID3D11Texture2D*, Error> HdrP010Converter::convert(ID3D11Texture2D* source,
                                                                 DXGI_FORMAT format) {
  auto view = source_views_.find_or_create(device_.Get(), source, format);
  if (!view) return std::unexpected(std::move(view).error());
  ID3D11DeviceContext* context = context_.Get();
  bind_hdr_source(context, vertex_shader_.Get(), *view);
  draw_hdr_pass(context, luma_shader_.Get(), {luma_view_.Get()}, luma_viewport_);
  draw_hdr_pass(context, chroma_shader_.Get(), {chroma_view_.Get()}, chroma_viewport_);
  unbind_hdr_source(context);
  return output_.Get();
}

}  // namespace quorv::encode
