#include "windows/capture/wgc/frame_drain.h"

#include <string>
#include <utility>

#include "common/system_error.h"

namespace quorv::capture {
namespace {

using Microsoft::WRL::ComPtr;
namespace Capture = ABI::Windows::Graphics::Capture;
using ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DSurface;
using Windows::Graphics::DirectX::Direct3D11::IDirect3DDxgiInterfaceAccess;

// Codes with which an empty pool may answer.
bool means_no_frame(HRESULT hr) {
  return hr == E_BOUNDS || hr == DXGI_ERROR_WAIT_TIMEOUT;
}

AcquisitionFailure failure(const char* step, HRESULT hr) {
  Error error = SUCCEEDED(hr) ? Error("returned no object") : hresult_error(hr);
  return AcquisitionFailure{.code = SUCCEEDED(hr) ? S_OK : hr,
                            .error = std::move(error).context(std::string("WGC ") + step + " failed")};
}

struct FrameOwner {
  ComPtr<Capture::IDirect3D11CaptureFrame> frame;
  ComPtr<IDirect3DSurface> surface;
};

std::expected<PoolFrame, AcquisitionFailure> texture_of(ComPtr<Capture::IDirect3D11CaptureFrame> frame) {
  auto owner = std::make_shared<FrameOwner>();
  owner->frame = std::move(frame);
  if (const HRESULT hr = owner->frame->get_Surface(owner->surface.ReleaseAndGetAddressOf());
      FAILED(hr) || !owner->surface) {
    return std::unexpected(failure("frame.Surface()", hr));
  }
  ComPtr<IDirect3DDxgiInterfaceAccess> access;
  if (const HRESULT hr = owner->surface.As(&access); FAILED(hr) || !access) {
    return std::unexpected(failure("surface.cast()", hr));
  }
  PoolFrame taken;
  if (const HRESULT hr = access->GetInterface(IID_PPV_ARGS(taken.texture.ReleaseAndGetAddressOf()));
      FAILED(hr) || !taken.texture) {
    return std::unexpected(failure("GetInterface()", hr));
  }
  taken.owner = std::move(owner);
  return taken;
}

}  // namespace

Drain drain_pool(Capture::IDirect3D11CaptureFramePool* pool) {
  Drain drain;
  for (;;) {
    ComPtr<Capture::IDirect3D11CaptureFrame> frame;
    const HRESULT hr = pool->TryGetNextFrame(frame.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
      if (!drain.newest && !means_no_frame(hr)) drain.failure = failure("TryGetNextFrame()", hr);
      return drain;
    }
    if (!frame) return drain;
    auto taken = texture_of(std::move(frame));
    if (!taken) {
      drain.failure = std::move(taken.error());
      return drain;
    }
    // The older frame goes back to the pool here, which lets it capture again.
    drain.newest = std::move(*taken);
  }
}

}  // namespace quorv::capture
