#include "frame_pool.h"

#include <utility>
#include <vector>

#include "capture_frame.h"
#include "capture_item.h"
#include "capture_session.h"
#include "direct3d_device.h"
#include "platform/sim/call_script.h"
#include "platform/sim/scripted_hresult.h"

namespace winsim {

StandInFramePool::StandInFramePool(std::shared_ptr<FrameBuffers> buffers) : buffers_(std::move(buffers)) {}

StandInFramePool::~StandInFramePool() {
  Close();
}

HRESULT StandInFramePool::Recreate(ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice*,
                                   ABI::Windows::Graphics::DirectX::DirectXPixelFormat, INT32,
                                   ABI::Windows::Graphics::SizeInt32) {
  // Our capture code makes a new pool instead.
  return E_NOTIMPL;
}

HRESULT StandInFramePool::TryGetNextFrame(ABI::Windows::Graphics::Capture::IDirect3D11CaptureFrame** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (const HRESULT hr =
          detail::ScriptedHResult("IDirect3D11CaptureFramePool::TryGetNextFrame", TargetOf(this));
      FAILED(hr))
    return hr;
  if (buffers_->closed()) return RO_E_CLOSED;
  auto texture = buffers_->TakeNext();
  if (!texture) return S_OK;
  auto frame = quorv::com::Make<StandInCaptureFrame>(buffers_, std::move(texture));
  if (!frame) return E_OUTOFMEMORY;
  *result = frame.Detach();
  return S_OK;
}

HRESULT StandInFramePool::add_FrameArrived(IUnknown*, EventRegistrationToken* token) {
  if (token != nullptr) token->value = 0;
  // A free-threaded pool is polled here; no event source is simulated.
  return E_NOTIMPL;
}

HRESULT StandInFramePool::remove_FrameArrived(EventRegistrationToken) {
  return E_NOTIMPL;
}

HRESULT StandInFramePool::CreateCaptureSession(
    ABI::Windows::Graphics::Capture::IGraphicsCaptureItem* item,
    ABI::Windows::Graphics::Capture::IGraphicsCaptureSession** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (const HRESULT hr =
          detail::ScriptedHResult("IDirect3D11CaptureFramePool::CreateCaptureSession", TargetOf(this));
      FAILED(hr))
    return hr;
  auto* stand_in_item = dynamic_cast<StandInCaptureItem*>(item);
  if (stand_in_item == nullptr) return E_INVALIDARG;
  if (buffers_->closed()) return RO_E_CLOSED;
  auto session = quorv::com::Make<StandInCaptureSession>(buffers_, stand_in_item->refresh_hz());
  if (!session) return E_OUTOFMEMORY;
  *result = session.Detach();
  return S_OK;
}

HRESULT StandInFramePool::Close() {
  buffers_->Close();
  return S_OK;
}

HRESULT CreateStandInFramePool(ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice* device,
                               ABI::Windows::Graphics::DirectX::DirectXPixelFormat pixelFormat,
                               INT32 numberOfBuffers, ABI::Windows::Graphics::SizeInt32 size,
                               ABI::Windows::Graphics::Capture::IDirect3D11CaptureFramePool** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (const HRESULT hr = detail::ScriptedHResult("IDirect3D11CaptureFramePoolStatics2::CreateFreeThreaded",
                                                 TargetOf(device));
      FAILED(hr))
    return hr;
  auto* stand_in_device = dynamic_cast<StandInDirect3DDevice*>(device);
  const bool known_format =
      pixelFormat == ABI::Windows::Graphics::DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized ||
      pixelFormat == ABI::Windows::Graphics::DirectX::DirectXPixelFormat_R16G16B16A16Float;
  if (stand_in_device == nullptr || !known_format || numberOfBuffers < 1 || size.Width < 1 ||
      size.Height < 1) {
    return E_INVALIDARG;
  }
  const auto d3d_device = stand_in_device->device();
  if (!d3d_device) return RO_E_CLOSED;
  const auto format = static_cast<DXGI_FORMAT>(pixelFormat);
  const D3D11_TEXTURE2D_DESC desc{.Width = static_cast<UINT>(size.Width),
                                  .Height = static_cast<UINT>(size.Height),
                                  .MipLevels = 1,
                                  .ArraySize = 1,
                                  .Format = format,
                                  .SampleDesc = {1, 0},
                                  .Usage = D3D11_USAGE_DEFAULT,
                                  // Capture surfaces can be drawn from and drawn to, as Windows creates them.
                                  .BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                                  .CPUAccessFlags = 0,
                                  .MiscFlags = 0};
  std::vector<Microsoft::WRL::ComPtr<ID3D11Texture2D>> textures(static_cast<std::size_t>(numberOfBuffers));
  for (auto& texture : textures) {
    if (const HRESULT hr = d3d_device->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf());
        FAILED(hr)) {
      return hr;
    }
  }
  auto buffers = std::make_shared<FrameBuffers>(format, desc.Width, desc.Height, std::move(textures));
  auto pool = quorv::com::Make<StandInFramePool>(std::move(buffers));
  if (!pool) return E_OUTOFMEMORY;
  *result = pool.Detach();
  return S_OK;
}

}  // namespace winsim
