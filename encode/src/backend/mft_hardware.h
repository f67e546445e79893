#pragma once

#include <platform/d3d11.h>
#include <platform/mf.h>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "backend/mft_hardware_setup.h"
#include "contract/video_encoder.h"

namespace quorv::encode {

// The `HardwareMft` backend: H.264, HEVC or AV1 with the hardware encoder transform Windows has
// registered, in asynchronous mode, driven through its event queue one input at a time. Captures are
// converted on the GPU (NV12, or P010 for HDR) into one texture that a single reusable input sample wraps.
// H.264 transforms that allow it get two caller-controlled long-term references.
class HardwareMftEncoder final : public VideoEncoder {
 public:
  // Configurations this backend cannot encode are refused before COM or Media Foundation is touched.
  static std::expected<std::unique_ptr<VideoEncoder>, EncoderError> create(const EncoderConfig& config,
                                                                           ID3D11Device* device);
  // Releases the samples, the converter, the transform and the device manager, then shuts Media Foundation
  // and COM down on the thread that drops the encoder.
  ~HardwareMftEncoder() override;

  std::expected<std::vector<EncodedFrame>, EncoderError> encode(const EncodeInput& input) override;
  std::expected<void, EncoderError> request_keyframe() override;
  std::expected<void, EncoderError> set_rate_control(RateControl rate_control) override;
  std::expected<void, EncoderError> invalidate_references(const ReferenceInvalidation& invalidation) override;
  void refresh_long_term_reference() override;
  bool holds_submitted_input() const override { return pending_.state != PendingState::Idle; }
  std::expected<std::vector<EncodedFrame>, EncoderError> wait_for_submitted_output() override;
  std::expected<std::vector<EncodedFrame>, EncoderError> flush() override;
  EncoderCapabilities capabilities() const override;

 private:
  enum class PendingState { Idle, Submitted, SubmittedAsRecovery };
  struct Pending {
    PendingState state = PendingState::Idle;
    std::uint64_t frame_index = 0;
    std::int64_t timestamp_100ns = 0;
    std::int64_t duration_100ns = 0;
    std::uint64_t wall_clock_us = 0;
  };
  struct LtrSlot {
    bool valid = false;
    std::uint64_t frame_index = 0;
  };
  enum class LtrActionKind { None, Mark, Use };
  struct LtrAction {
    LtrActionKind kind = LtrActionKind::None;
    std::uint32_t slot = 0;
  };

  explicit HardwareMftEncoder(const EncoderConfig& config);
  std::expected<void, EncoderError> initialize(ID3D11Device* device);

  // The next event's type: blocking when `wait`, nothing when none is queued and not waiting.
  std::expected<std::optional<MediaEventType>, EncoderError> read_event(bool wait);
  std::expected<void, EncoderError> wait_for_input();
  std::expected<void, EncoderError> submit(const EncodeInput& input);
  std::expected<std::vector<EncodedFrame>, EncoderError> collect(bool wait);
  std::expected<EncodedFrame, EncoderError> frame_from(IMFSample* sample, const Pending& pending);
  void note_long_term_reference(UINT32 info, const Pending& pending);

  const EncoderConfig config_;
  bool com_initialized_ = false;
  bool media_foundation_started_ = false;
  mft::HardwareTransform mft_;

  std::array<LtrSlot, 2> ltr_slots_{};
  std::uint32_t next_ltr_slot_ = 0;
  LtrAction ltr_action_;
  bool force_keyframe_ = false;
  bool need_input_ = false;
  Pending pending_;
  std::uint64_t input_count_ = 0;
  bool codec_config_sent_ = false;
};

}  // namespace quorv::encode
