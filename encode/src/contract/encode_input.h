#pragma once

#include <cstdint>

#include "platform/d3d11.h"

namespace quorv::encode {

// One captured frame as the encode loop hands it to a backend.
struct EncodeInput {
  // Shared with the capture side; a backend may hold it until the frame's output is collected.
  Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
  std::int64_t timestamp_100ns = 0;
  std::int64_t duration_100ns = 0;
  std::uint64_t wall_clock_us = 0;  // the encode loop passes 0; the frame sink stamps the time
  std::uint32_t format = 0;         // the texture's DXGI_FORMAT code
};

}  // namespace quorv::encode
