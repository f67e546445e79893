#pragma once

#include <memory>

#include "frame_buffers.h"
#include "platform/com_object.h"
#include "platform/sim/live_objects.h"
#include "platform/winrt.h"

namespace winsim {

// A free-threaded frame pool: polled from any thread, never calling back.
class StandInFramePool final
    : public quorv::com::InspectableClass<
          quorv::com::ChainInterfaces<ABI::Windows::Graphics::Capture::IDirect3D11CaptureFramePool,
                                      IInspectable>,
          ABI::Windows::Foundation::IClosable>,
      public LiveCounted<StandInFramePool> {
 public:
  explicit StandInFramePool(std::shared_ptr<FrameBuffers> buffers);
  ~StandInFramePool() override;

  HRESULT STDMETHODCALLTYPE Recreate(ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice* device,
                                     ABI::Windows::Graphics::DirectX::DirectXPixelFormat pixelFormat,
                                     INT32 numberOfBuffers, ABI::Windows::Graphics::SizeInt32 size) override;
  HRESULT STDMETHODCALLTYPE
  TryGetNextFrame(ABI::Windows::Graphics::Capture::IDirect3D11CaptureFrame** result) override;
  HRESULT STDMETHODCALLTYPE add_FrameArrived(IUnknown* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_FrameArrived(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  CreateCaptureSession(ABI::Windows::Graphics::Capture::IGraphicsCaptureItem* item,
                       ABI::Windows::Graphics::Capture::IGraphicsCaptureSession** result) override;
  HRESULT STDMETHODCALLTYPE Close() override;

 private:
  const std::shared_ptr<FrameBuffers> buffers_;
};

// CreateFreeThreaded's work: checks the arguments and makes the pool's buffers on the device.
HRESULT CreateStandInFramePool(ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice* device,
                               ABI::Windows::Graphics::DirectX::DirectXPixelFormat pixelFormat,
                               INT32 numberOfBuffers, ABI::Windows::Graphics::SizeInt32 size,
                               ABI::Windows::Graphics::Capture::IDirect3D11CaptureFramePool** result);

}  // namespace winsim
