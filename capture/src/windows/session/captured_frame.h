#pragma once

#include <cstdint>
#include <memory>

#include <platform/d3d11.h>

namespace quorv::capture {

// One captured picture on its way from a video capture thread to the encode thread.
struct CapturedFrame {
  Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;  // on the session device
  std::int64_t timestamp = 0;                       // 100-ns units
  std::uint64_t duration = 0;                       // 100-ns units
  // Keeps the capture source's frame, whose surface the texture is, alive until the encoder has used the
  // texture; released with the frame.
  std::shared_ptr<void> keep_alive;
  std::uint32_t format = DXGI_FORMAT_B8G8R8A8_UNORM;
};

}  // namespace quorv::capture
