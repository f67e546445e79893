#include "capture_frame.h"

#include <utility>

#include "platform/sim/call_script.h"
#include "platform/sim/scripted_hresult.h"

namespace winsim {

StandInCaptureFrame::StandInCaptureFrame(std::shared_ptr<FrameBuffers> buffers,
                                         Microsoft::WRL::ComPtr<ID3D11Texture2D> texture)
    : buffers_(std::move(buffers)), texture_(std::move(texture)) {}

StandInCaptureFrame::~StandInCaptureFrame() {
  Close();
}

HRESULT StandInCaptureFrame::get_Surface(
    ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DSurface** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  if (const HRESULT hr = detail::ScriptedHResult("IDirect3D11CaptureFrame::get_Surface", TargetOf(this));
      FAILED(hr))
    return hr;
  Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
  {
    std::lock_guard lock(mutex_);
    texture = texture_;
  }
  if (!texture) return RO_E_CLOSED;
  auto surface = quorv::com::Make<StandInCaptureSurface>(Microsoft::WRL::ComPtr<StandInCaptureFrame>(this),
                                                         std::move(texture));
  if (!surface) return E_OUTOFMEMORY;
  *value = surface.Detach();
  return S_OK;
}

HRESULT StandInCaptureFrame::Close() {
  Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
  {
    std::lock_guard lock(mutex_);
    texture = std::move(texture_);
    texture_ = nullptr;
  }
  if (texture) buffers_->Return(std::move(texture));
  return S_OK;
}

StandInCaptureSurface::StandInCaptureSurface(Microsoft::WRL::ComPtr<StandInCaptureFrame> frame,
                                             Microsoft::WRL::ComPtr<ID3D11Texture2D> texture)
    : frame_(std::move(frame)), texture_(std::move(texture)) {}

HRESULT StandInCaptureSurface::GetInterface(REFIID iid, void** p) {
  if (p == nullptr) return E_POINTER;
  *p = nullptr;
  if (const HRESULT hr =
          detail::ScriptedHResult("IDirect3DDxgiInterfaceAccess::GetInterface", TargetOf(this));
      FAILED(hr))
    return hr;
  return texture_->QueryInterface(iid, p);
}

HRESULT StandInCaptureSurface::Close() {
  return S_OK;
}

}  // namespace winsim
