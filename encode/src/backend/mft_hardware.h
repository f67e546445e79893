#pragma once

#include <platform/d3d11.h>
#include <platform/mf.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "backend/mft_hardware_setup.h"
#include "contract/video_encoder.h"

namespace quorv::encode {

// The `HardwareMft` backend: H.264, HEVC or AV1 with the hardware encoder transform Windows has
// registered, in asynchronous mode, driven through its event queue: an input whenever the transform asks
// for one, an output whenever it announces one, so that a transform holding several inputs before its
// first output streams too. Captures are converted on the GPU (NV12, or P010 for HDR) into one texture
// that a single reusable input sample wraps. H.264 transforms that allow it get two caller-controlled
// long-term references.
//
// No call waits for an output that was announced and not taken or that can no longer come: when taking an
// announced output fails, or the transform reports an error, what is in flight is flushed out of the
// transform, the transform is asked for input afresh and the next frame is a keyframe. Frames collected
// before a failure in the same call are returned, and the failure is logged.
class HardwareMftEncoder final : public VideoEncoder {
 public:
  // Configurations this backend cannot encode are refused before COM or Media Foundation is touched.
  static std::expected<std::unique_ptr<VideoEncoder>, EncoderError> create(const EncoderConfig& config,
                                                                           ID3D11Device* device);
  // Shuts the transform down (an asynchronous transform lives on with its worker otherwise), releases the
  // samples, the converter, the transform and the device manager, then shuts Media Foundation and COM down
  // on the thread that drops the encoder.
  ~HardwareMftEncoder() override;

  std::expected<std::vector<EncodedFrame>, EncoderError> encode(const EncodeInput& input) override;
  std::expected<void, EncoderError> request_keyframe() override;
  std::expected<void, EncoderError> set_rate_control(RateControl rate_control) override;
  std::expected<void, EncoderError> invalidate_references(const ReferenceInvalidation& invalidation) override;
  void refresh_long_term_reference() override;
  bool holds_submitted_input() const override { return !pending_.empty(); }
  std::expected<std::vector<EncodedFrame>, EncoderError> wait_for_submitted_output() override;
  std::expected<std::vector<EncodedFrame>, EncoderError> flush() override;
  EncoderCapabilities capabilities() const override;

 private:
  // One input the transform took and has not given back yet.
  struct Pending {
    bool recovery = false;  // it predicts only from a confirmed long-term reference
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

  using Frames = std::vector<EncodedFrame>;
  using Step = std::expected<void, EncoderError>;

  Step encode_into(const EncodeInput& input, Frames& frames);
  Step wait_into(Frames& frames);
  Step flush_into(Frames& frames);
  // What a call collected goes out even when a later step of it failed; the failure is then logged.
  std::expected<Frames, EncoderError> deliver(Frames frames, Step outcome);

  // The next event's type: blocking when `wait`, nothing when none is queued and not waiting. An event
  // that reports a failure, or whose type cannot be read, may have been the announcement of an output: what
  // is in flight is given up.
  std::expected<std::optional<MediaEventType>, EncoderError> read_event(bool wait);
  // Counts a request for input, takes an announced output into `frames`, or gives up on an error.
  Step handle_event(MediaEventType type, Frames& frames);
  // Handles events until the transform asks for an input.
  Step wait_for_input(Frames& frames);
  // Handles the events already queued.
  Step collect_ready(Frames& frames);
  Step take_output(Frames& frames);
  // ProcessOutput, setting the output type again after a format change; a null sample when the
  // announcement was stale (nothing to take).
  std::expected<Microsoft::WRL::ComPtr<IMFSample>, EncoderError> process_output();
  Step submit(const EncodeInput& input);
  std::expected<EncodedFrame, EncoderError> frame_from(IMFSample* sample, const Pending& pending);
  void note_long_term_reference(UINT32 info, const Pending& pending);

  // Gives up every input in flight after `error`: their outputs are flushed out of the transform, the
  // transform is asked for input afresh and the next frame is a keyframe. Returns `error`.
  EncoderError abandon_in_flight(EncoderError error);
  // Flushes the transform, drops the events it queued before, and starts its stream again; retried at
  // the next call while it fails.
  Step restart_stream();
  Step restart_if_needed();

  const EncoderConfig config_;
  bool com_initialized_ = false;
  bool media_foundation_started_ = false;
  mft::HardwareTransform mft_;

  std::array<LtrSlot, 2> ltr_slots_{};
  std::uint32_t next_ltr_slot_ = 0;
  LtrAction ltr_action_;
  bool force_keyframe_ = false;
  // METransformNeedInput events not yet answered by an input.
  std::size_t input_requests_ = 0;
  // Oldest first: outputs come back in input order.
  std::deque<Pending> pending_;
  bool restart_needed_ = false;
  std::uint64_t input_count_ = 0;
  bool codec_config_sent_ = false;
};

}  // namespace quorv::encode
