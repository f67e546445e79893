#pragma once

#include <platform/d3d11.h>

#include <expected>
#include <memory>
#include <vector>

#include "common/error.h"
#include "d3d11_hdr/hdr_source_views.h"

namespace quorv::encode {

// How a 4:4:4 encoder takes its input: three 16-bit planes as the slices of one R16_UINT array (NVENC),
// or packed Y410 (oneVPL).
enum class Hdr444Mode { Planar, Y410 };

// FP16 scRGB captures to 10-bit BT.2020 PQ 4:4:4 in one pass.
class Hdr444Converter {
 public:
  static std::expected<std::unique_ptr<Hdr444Converter>, Error> create(ID3D11Device* device, UINT width,
                                                                       UINT height, Hdr444Mode mode);

  // The output texture holding the converted picture, borrowed from the converter until the next call.
  std::expected<ID3D11Texture2D*, Error> convert(ID3D11Texture2D* source, DXGI_FORMAT format);

 private:
  Hdr444Converter() = default;

  Microsoft::WRL::ComPtr<ID3D11Device> device_;
  Microsoft::WRL::ComPtr<ID3D11DeviceContext> context_;
  Microsoft::WRL::ComPtr<ID3D11Texture2D> output_;
  std::vector<Microsoft::WRL::ComPtr<ID3D11RenderTargetView>> views_;
  Microsoft::WRL::ComPtr<ID3D11VertexShader> vertex_shader_;
  Microsoft::WRL::ComPtr<ID3D11PixelShader> pixel_shader_;
  D3D11_VIEWPORT viewport_{};
  HdrSourceViews source_views_;
};

}  // namespace quorv::encode
