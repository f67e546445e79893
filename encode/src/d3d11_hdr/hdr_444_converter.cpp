#include "d3d11_hdr/hdr_444_converter.h"

#include <utility>

#include "common/system_error.h"
#include "d3d11_hdr/hdr_pass.h"
#include "d3d11_hdr/hdr_shaders.h"

namespace quorv::encode {
namespace {

using Microsoft::WRL::ComPtr;

constexpr UINT kPlanarSlices = 3;

D3D11_TEXTURE2D_DESC output_desc(UINT width, UINT height, Hdr444Mode mode) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = 1;
  desc.ArraySize = mode == Hdr444Mode::Planar ? kPlanarSlices : 1;
  desc.Format = mode == Hdr444Mode::Planar ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_Y410;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_RENDER_TARGET;
  return desc;
}

// One view per plane: each slice of the planar array, or the whole Y410 texture.
std::vector<D3D11_RENDER_TARGET_VIEW_DESC> view_descs(Hdr444Mode mode) {
  std::vector<D3D11_RENDER_TARGET_VIEW_DESC> descs;
  if (mode == Hdr444Mode::Y410) {
    D3D11_RENDER_TARGET_VIEW_DESC desc{};
    desc.Format = DXGI_FORMAT_R10G10B10A2_UINT;
    desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    descs.push_back(desc);
    return descs;
  }
  for (UINT slice = 0; slice < kPlanarSlices; ++slice) {
    D3D11_RENDER_TARGET_VIEW_DESC desc{};
    desc.Format = DXGI_FORMAT_R16_UINT;
    desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    desc.Texture2DArray.MipSlice = 0;
    desc.Texture2DArray.FirstArraySlice = slice;
    desc.Texture2DArray.ArraySize = 1;
    descs.push_back(desc);
  }
  return descs;
}

}  // namespace

std::expected<std::unique_ptr<Hdr444Converter>, Error> Hdr444Converter::create(ID3D11Device* device,
                                                                               UINT width, UINT height,
                                                                               Hdr444Mode mode) {
  std::unique_ptr<Hdr444Converter> converter(new Hdr444Converter());
  converter->device_ = device;
  const D3D11_TEXTURE2D_DESC desc = output_desc(width, height, mode);
  if (auto created = check_hr(device->CreateTexture2D(&desc, nullptr, converter->output_.GetAddressOf()),
                              "create HDR 4:4:4 texture");
      !created) {
    return std::unexpected(std::move(created).error());
  }
  auto resource = as_resource(converter->output_.Get(), "cast HDR 4:4:4 texture");
  if (!resource) return std::unexpected(std::move(resource).error());
  for (const D3D11_RENDER_TARGET_VIEW_DESC& view_desc : view_descs(mode)) {
    ComPtr<ID3D11RenderTargetView> view;
    if (auto created =
            check_hr(device->CreateRenderTargetView(resource->Get(), &view_desc, view.GetAddressOf()),
                     "create HDR 4:4:4 plane view");
        !created) {
      return std::unexpected(std::move(created).error());
    }
    converter->views_.push_back(view);
  }
  auto context = immediate_context(device);
  if (!context) return std::unexpected(std::move(context).error());
  converter->context_ = *context;
  auto vertex_shader = create_hdr_vertex_shader(device);
  if (!vertex_shader) return std::unexpected(std::move(vertex_shader).error());
  auto pixel_shader =
      create_hdr_pixel_shader(device, mode == Hdr444Mode::Planar ? "yuv444_main" : "y410_main");
  if (!pixel_shader) return std::unexpected(std::move(pixel_shader).error());
  converter->vertex_shader_ = *vertex_shader;
  converter->pixel_shader_ = *pixel_shader;
  converter->viewport_ = hdr_viewport(width, height);
  return converter;
}

std::expected<ID3D11Texture2D*, Error> Hdr444Converter::convert(ID3D11Texture2D* source, DXGI_FORMAT format) {
  auto view = source_views_.find_or_create(device_.Get(), source, format);
  if (!view) return std::unexpected(std::move(view).error());
  ID3D11DeviceContext* context = context_.Get();
  bind_hdr_source(context, vertex_shader_.Get(), *view);
  if (views_.size() == kPlanarSlices) {
    draw_hdr_pass(context, pixel_shader_.Get(), {views_[0].Get(), views_[1].Get(), views_[2].Get()},
                  viewport_);
  } else {
    draw_hdr_pass(context, pixel_shader_.Get(), {views_[0].Get()}, viewport_);
  }
  unbind_hdr_source(context);
  return output_.Get();
}

}  // namespace quorv::encode
