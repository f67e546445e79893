#pragma once

#include <mutex>
#include <optional>
#include <utility>

#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "stand_in_views.h"

namespace winsim {

// The enumerator stands for the processors the hardware offers for one kind of content; the stand-in
// offers one, with one input stream and one rate conversion.
class StandInVideoProcessorEnumerator final
    : public quorv::com::RuntimeClass<
          quorv::com::ChainInterfaces<ID3D11VideoProcessorEnumerator, ID3D11DeviceChild>> {
 public:
  StandInVideoProcessorEnumerator(Microsoft::WRL::ComPtr<ID3D11Device> device,
                                  const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& content)
      : device_(std::move(device)), content_(content) {}

  void GetDevice(ID3D11Device** ppDevice) override {
    if (ppDevice == nullptr) return;
    *ppDevice = device_.Get();
    device_->AddRef();
  }
  ID3D11Device* device() const { return device_.Get(); }
  // What the enumerator was created for, as GetVideoProcessorContentDesc would report it.
  const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& content() const { return content_; }

 private:
  const Microsoft::WRL::ComPtr<ID3D11Device> device_;
  const D3D11_VIDEO_PROCESSOR_CONTENT_DESC content_;
};

// What the context's calls set on stream 0 and on the output, with the processor's defaults; a
// rectangle is set only while enabled.
struct VideoProcessorSettings {
  std::optional<RECT> source_rect;
  std::optional<RECT> dest_rect;
  DXGI_COLOR_SPACE_TYPE stream_color_space = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
  DXGI_COLOR_SPACE_TYPE output_color_space = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
  bool auto_processing = true;
};

class StandInVideoProcessor final
    : public quorv::com::RuntimeClass<quorv::com::ChainInterfaces<ID3D11VideoProcessor, ID3D11DeviceChild>> {
 public:
  explicit StandInVideoProcessor(Microsoft::WRL::ComPtr<ID3D11Device> device) : device_(std::move(device)) {}

  void GetDevice(ID3D11Device** ppDevice) override {
    if (ppDevice == nullptr) return;
    *ppDevice = device_.Get();
    device_->AddRef();
  }
  ID3D11Device* device() const { return device_.Get(); }

  // A context of any thread may set while another blits.
  template <class Change>
  void Update(Change change) {
    std::lock_guard lock(mutex_);
    change(settings_);
  }
  VideoProcessorSettings settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
  }

 private:
  const Microsoft::WRL::ComPtr<ID3D11Device> device_;
  mutable std::mutex mutex_;
  VideoProcessorSettings settings_;
};

using StandInVideoProcessorInputView =
    StandInView<ID3D11VideoProcessorInputView, D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC>;
using StandInVideoProcessorOutputView =
    StandInView<ID3D11VideoProcessorOutputView, D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC>;

}  // namespace winsim
