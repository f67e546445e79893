#pragma once

#include <memory>
#include <mutex>

#include "frame_buffers.h"
#include "platform/com_object.h"
#include "platform/sim/live_objects.h"
#include "platform/winrt.h"

namespace winsim {

// One captured picture: it holds its pool buffer until it is closed or released, as Windows' frames do,
// so a consumer that keeps frames starves the pool.
class StandInCaptureFrame final
    : public quorv::com::InspectableClass<
          quorv::com::ChainInterfaces<ABI::Windows::Graphics::Capture::IDirect3D11CaptureFrame, IInspectable>,
          ABI::Windows::Foundation::IClosable>,
      public LiveCounted<StandInCaptureFrame> {
 public:
  StandInCaptureFrame(std::shared_ptr<FrameBuffers> buffers, Microsoft::WRL::ComPtr<ID3D11Texture2D> texture);
  ~StandInCaptureFrame() override;

  HRESULT STDMETHODCALLTYPE
  get_Surface(ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DSurface** value) override;
  HRESULT STDMETHODCALLTYPE Close() override;

 private:
  const std::shared_ptr<FrameBuffers> buffers_;
  std::mutex mutex_;
  Microsoft::WRL::ComPtr<ID3D11Texture2D> texture_;  // null once closed
};

// A frame's surface; it keeps its frame, and with it the buffer, alive.
class StandInCaptureSurface final
    : public quorv::com::InspectableClass<
          quorv::com::ChainInterfaces<ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DSurface,
                                      IInspectable>,
          ABI::Windows::Foundation::IClosable,
          Windows::Graphics::DirectX::Direct3D11::IDirect3DDxgiInterfaceAccess> {
 public:
  StandInCaptureSurface(Microsoft::WRL::ComPtr<StandInCaptureFrame> frame,
                        Microsoft::WRL::ComPtr<ID3D11Texture2D> texture);

  HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** p) override;
  HRESULT STDMETHODCALLTYPE Close() override;

 private:
  const Microsoft::WRL::ComPtr<StandInCaptureFrame> frame_;
  const Microsoft::WRL::ComPtr<ID3D11Texture2D> texture_;
};

}  // namespace winsim
