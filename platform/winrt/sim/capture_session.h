#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "frame_buffers.h"
#include "platform/com_object.h"
#include "platform/sim/live_objects.h"
#include "platform/winrt.h"

namespace winsim {

// A capture session: once started, a screen thread of its own puts a new picture into the pool's buffers
// on every tick of the screen, until the session is closed or released.
class StandInCaptureSession final
    : public quorv::com::InspectableClass<
          quorv::com::ChainInterfaces<ABI::Windows::Graphics::Capture::IGraphicsCaptureSession, IInspectable>,
          ABI::Windows::Graphics::Capture::IGraphicsCaptureSession2,
          ABI::Windows::Graphics::Capture::IGraphicsCaptureSession3,
          ABI::Windows::Graphics::Capture::IGraphicsCaptureSession5,
          ABI::Windows::Graphics::Capture::IGraphicsCaptureSession6, ABI::Windows::Foundation::IClosable>,
      public LiveCounted<StandInCaptureSession> {
 public:
  StandInCaptureSession(std::shared_ptr<FrameBuffers> buffers, double refresh_hz);
  ~StandInCaptureSession() override;

  HRESULT STDMETHODCALLTYPE StartCapture() override;
  HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(boolean* value) override;
  HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(boolean value) override;
  HRESULT STDMETHODCALLTYPE get_IsBorderRequired(boolean* value) override;
  HRESULT STDMETHODCALLTYPE put_IsBorderRequired(boolean value) override;
  HRESULT STDMETHODCALLTYPE get_MinUpdateInterval(ABI::Windows::Foundation::TimeSpan* value) override;
  HRESULT STDMETHODCALLTYPE put_MinUpdateInterval(ABI::Windows::Foundation::TimeSpan value) override;
  HRESULT STDMETHODCALLTYPE get_IncludeSecondaryWindows(boolean* value) override;
  HRESULT STDMETHODCALLTYPE put_IncludeSecondaryWindows(boolean value) override;
  HRESULT STDMETHODCALLTYPE Close() override;

  // The session's next picture, into its pool.
  void ShowNextPicture();

 private:
  void RunScreen();

  const std::shared_ptr<FrameBuffers> buffers_;
  const double refresh_hz_;
  std::mutex mutex_;
  std::condition_variable stop_requested_;
  bool started_ = false;
  bool closed_ = false;
  boolean cursor_ = 1;
  boolean border_ = 1;
  boolean secondary_windows_ = 0;
  ABI::Windows::Foundation::TimeSpan min_update_interval_{};
  std::thread screen_;
  std::atomic<std::uint64_t> pictures_{0};
};

}  // namespace winsim
