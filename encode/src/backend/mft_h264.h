#pragma once

#include <platform/d3d11.h>
#include <platform/mf.h>

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "contract/video_encoder.h"

namespace quorv::encode {

// The `Software` backend: H.264 on the CPU with the Microsoft software H.264 encoder transform. Each
// captured BGRA texture is copied into a CPU-readable staging texture, converted to NV12 by the colour
// converter transform and encoded synchronously. Keyframe requests and reference invalidations both force
// a keyframe on the next frame.
//
// A frame's record stays until its output comes unless the encoder never took the frame, so outputs keep
// their frame index after a failed collect; frames collected before a failure in the same call are
// returned (the failure is logged), and after any failed collect the next frame is a keyframe.
class SoftwareH264Encoder final : public VideoEncoder {
 public:
  // Configurations this backend cannot encode are refused before COM or Media Foundation is touched.
  static std::expected<std::unique_ptr<VideoEncoder>, EncoderError> create(const EncoderConfig& config,
                                                                           ID3D11Device* device);
  // Ends the streams and shuts Media Foundation and COM down on the thread that drops the encoder.
  ~SoftwareH264Encoder() override;

  std::expected<std::vector<EncodedFrame>, EncoderError> encode(const EncodeInput& input) override;
  std::expected<void, EncoderError> request_keyframe() override;
  std::expected<void, EncoderError> set_rate_control(RateControl rate_control) override;
  std::expected<void, EncoderError> invalidate_references(const ReferenceInvalidation& invalidation) override;
  void refresh_long_term_reference() override;
  std::expected<std::vector<EncodedFrame>, EncoderError> flush() override;
  EncoderCapabilities capabilities() const override;

 private:
  struct PendingFrame {
    std::uint64_t frame_index;
    std::int64_t timestamp_100ns;
    std::int64_t duration_100ns;
    std::uint64_t wall_clock_us;
  };

  explicit SoftwareH264Encoder(const EncoderConfig& config);

  std::expected<void, Error> initialize(ID3D11Device* device);
  std::expected<void, Error> create_staging(ID3D11Device* device);
  std::expected<void, Error> create_converter();
  std::expected<void, Error> create_encoder();
  std::expected<void, Error> set_encoder_output_type();
  // The sample the encoder writes into, unless it hands out its own.
  std::expected<void, Error> allocate_output_sample();

  // Fills `frames` with what the encoder gave; `taken` tells whether it took this frame.
  std::expected<void, EncoderError> encode_frame(const EncodeInput& input, std::vector<EncodedFrame>& frames,
                                                 bool& taken);
  std::expected<Microsoft::WRL::ComPtr<IMFSample>, Error> convert(const EncodeInput& input);
  std::expected<Microsoft::WRL::ComPtr<IMFSample>, Error> take_nv12_sample();
  std::expected<void, Error> start_streaming();
  std::expected<void, EncoderError> submit(IMFSample* nv12, std::vector<EncodedFrame>& frames, bool& taken);
  // What a call collected goes out even when a later step of it failed; the failure is then logged.
  std::expected<std::vector<EncodedFrame>, EncoderError> deliver(std::vector<EncodedFrame> frames,
                                                                 std::expected<void, EncoderError> outcome);
  // One ProcessOutput: a frame, nothing when the encoder needs more input, or why it failed. A failing call
  // is reported under `failure`, the step it ends.
  std::expected<std::optional<EncodedFrame>, EncoderError> collect(std::string_view failure);
  std::expected<void, EncoderError> collect_all(std::string_view failure, std::vector<EncodedFrame>& frames);
  std::expected<EncodedFrame, EncoderError> frame_from(IMFSample* sample, std::string_view failure);

  const EncoderConfig config_;
  bool com_initialized_ = false;
  bool media_foundation_started_ = false;

  Microsoft::WRL::ComPtr<ID3D11DeviceContext> context_;
  Microsoft::WRL::ComPtr<ID3D11Texture2D> staging_;
  Microsoft::WRL::ComPtr<IMFSample> staging_sample_;
  Microsoft::WRL::ComPtr<IMFTransform> converter_;
  Microsoft::WRL::ComPtr<IMFTransform> encoder_;
  Microsoft::WRL::ComPtr<ICodecAPI> codec_;
  DWORD nv12_alignment_mask_ = 0;
  std::vector<Microsoft::WRL::ComPtr<IMFSample>> nv12_pool_;
  Microsoft::WRL::ComPtr<IMFSample> output_sample_;

  std::deque<PendingFrame> pending_;
  std::uint64_t input_count_ = 0;
  bool started_ = false;
  bool force_keyframe_ = false;
  bool codec_config_sent_ = false;
};

}  // namespace quorv::encode
