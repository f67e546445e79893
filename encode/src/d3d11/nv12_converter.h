#pragma once

#include <platform/d3d11.h>

#include <array>
#include <cstddef>
#include <expected>
#include <memory>

#include "common/error.h"
#include "contract/encoder_config.h"

namespace quorv::encode {

// B8G8R8A8 captures to one NV12 texture of the same size with the Direct3D 11 video processor, for the
// hardware encoders that take 4:2:0 SDR: no CPU copy, and no allocation per frame once the capture's
// textures all have input views.
class Nv12Converter {
 public:
  static constexpr std::size_t kInputViewSlots = 8;

  // `bind_flags` are those the encoder wants on its input texture.
  static std::expected<std::unique_ptr<Nv12Converter>, Error> create(ID3D11Device* device,
                                                                     const EncoderConfig& config,
                                                                     UINT bind_flags);

  // The NV12 texture holding the converted picture, borrowed from the converter; the caller hands it to
  // its encoder before converting the next frame, which overwrites it.
  std::expected<ID3D11Texture2D*, Error> convert(ID3D11Texture2D* source);
  // The texture every convert() writes, for an encoder that wraps it once.
  ID3D11Texture2D* output() const { return output_.Get(); }

 private:
  // A capture cycles through a few textures; keeping their input views makes a frame one blit.
  struct InputView {
    Microsoft::WRL::ComPtr<ID3D11Texture2D> source;
    Microsoft::WRL::ComPtr<ID3D11VideoProcessorInputView> view;
  };

  Nv12Converter() = default;
  std::expected<ID3D11VideoProcessorInputView*, Error> input_view(ID3D11Texture2D* source);

  Microsoft::WRL::ComPtr<ID3D11Device> device_;
  Microsoft::WRL::ComPtr<ID3D11DeviceContext> context_;
  Microsoft::WRL::ComPtr<ID3D11VideoDevice> video_device_;
  Microsoft::WRL::ComPtr<ID3D11VideoContext1> video_context_;
  Microsoft::WRL::ComPtr<ID3D11VideoProcessorEnumerator> enumerator_;
  Microsoft::WRL::ComPtr<ID3D11VideoProcessor> processor_;
  Microsoft::WRL::ComPtr<ID3D11Texture2D> output_;
  Microsoft::WRL::ComPtr<ID3D11VideoProcessorOutputView> output_view_;
  std::array<InputView, kInputViewSlots> input_views_;
  std::size_t next_slot_ = 0;
};

}  // namespace quorv::encode
