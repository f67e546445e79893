#pragma once

#include <platform/d3d11.h>

#include <expected>
#include <memory>

#include "common/error.h"
#include "d3d11_hdr/hdr_source_views.h"

namespace quorv::encode {

// FP16 scRGB captures to 10-bit BT.2020 PQ 4:2:0 in one P010 texture, which the hardware encoders take:
// one pass draws the luma plane, a second the chroma plane at half size.
class HdrP010Converter {
 public:
  static std::expected<std::unique_ptr<HdrP010Converter>, Error> create(ID3D11Device* device, UINT width,
                                                                        UINT height, UINT bind_flags);

  // The P010 texture holding the converted picture, borrowed from the converter until the next call.
  std::expected<ID3D11Texture2D*, Error> convert(ID3D11Texture2D* source, DXGI_FORMAT format);
  // The texture every convert() writes, for an encoder that wraps it once.
  ID3D11Texture2D* output() const { return output_.Get(); }

 private:
  HdrP010Converter() = default;

  Microsoft::WRL::ComPtr<ID3D11Device> device_;
  Microsoft::WRL::ComPtr<ID3D11DeviceContext> context_;
  Microsoft::WRL::ComPtr<ID3D11Texture2D> output_;
  Microsoft::WRL::ComPtr<ID3D11RenderTargetView> luma_view_;
  Microsoft::WRL::ComPtr<ID3D11RenderTargetView> chroma_view_;
  Microsoft::WRL::ComPtr<ID3D11VertexShader> vertex_shader_;
  Microsoft::WRL::ComPtr<ID3D11PixelShader> luma_shader_;
  Microsoft::WRL::ComPtr<ID3D11PixelShader> chroma_shader_;
  D3D11_VIEWPORT luma_viewport_{};
  D3D11_VIEWPORT chroma_viewport_{};
  HdrSourceViews source_views_;
};

}  // namespace quorv::encode
