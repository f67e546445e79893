#pragma once

#include <platform/winrt.h>

#include <memory>
#include <optional>

#include "common/error.h"

namespace quorv::capture {

// A frame taken from the pool: its texture, and the owner that keeps the platform frame (whose surface the
// texture is) alive for as long as anyone uses the texture.
struct PoolFrame {
  Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
  std::shared_ptr<void> owner;
};

// One failed step of taking a frame, as the capture thread reports it.
struct AcquisitionFailure {
  HRESULT code = S_OK;  // S_OK when the call succeeded but gave no object
  Error error;
};

struct Drain {
  std::optional<PoolFrame> newest;
  std::optional<AcquisitionFailure> failure;
};

// Takes every frame the pool holds and keeps only the newest. A TryGetNextFrame that fails before any frame
// was taken is a failure unless its code only says that nothing is waiting; a failure on a frame's surface
// is always one.
Drain drain_pool(ABI::Windows::Graphics::Capture::IDirect3D11CaptureFramePool* pool);

}  // namespace quorv::capture
