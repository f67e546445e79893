#pragma once

#include <platform/d3d11.h>

#include <array>
#include <cstddef>
#include <expected>

#include "common/error.h"

namespace quorv::encode {

// The shader resource views of the last eight source textures: capture cycles through a few textures,
// so after the first frames every conversion finds its view here instead of making one.
class HdrSourceViews {
 public:
  // The view of `source` (default description), found by identity or made in the slot next in turn,
  // once `format` (what the caller says the source holds) is FP16 scRGB.
  std::expected<ID3D11ShaderResourceView*, Error> find_or_create(ID3D11Device* device,
                                                                 ID3D11Texture2D* source, DXGI_FORMAT format);

 private:
  struct Entry {
    Microsoft::WRL::ComPtr<ID3D11Texture2D> source;
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> view;
  };
  static constexpr std::size_t kSlots = 8;
  std::array<Entry, kSlots> entries_;
  std::size_t next_slot_ = 0;
};

}  // namespace quorv::encode
