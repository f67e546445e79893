/*
 * A test double for the video encoder contract: each encode call yields exactly one frame whose
 * pts is converted from the input's 100 ns timestamp, flush yields no frames, and the remaining
 * controls succeed without effect. Encode calls, flush calls and destruction are recorded in a
 * shared Counts block.
 */
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "contract/video_encoder.h"

namespace quorv::capture::testing {

// An encoder that turns every input into one encoded frame carrying the input's timestamp, and counts
// what it was asked to do.
class FakeEncoder final : public encode::VideoEncoder {
 public:
  // Held through a shared pointer so a test can keep reading the tallies after the encoder that
  // updates them has been moved away or destroyed; the atomics allow those reads from another
  // thread.
  struct Counts {
    std::atomic<int> encoded{0};
    std::atomic<int> flushed{0};
    std::atomic<bool> destroyed{false};
  };

  explicit FakeEncoder(std::shared_ptr<Counts> counts = std::make_shared<Counts>())
      : counts_(std::move(counts)) {}
  ~FakeEncoder() override { counts_->destroyed = true; }

  std::expected<std::vector<encode::EncodedFrame>, encode::EncoderError> encode(
      const encode::EncodeInput& input) override {
    ++counts_->encoded;
    encode::EncodedFrame frame;
    frame.pts_us = encode::pts_us_from_100ns(input.timestamp_100ns);
    return std::vector<encode::EncodedFrame>{std::move(frame)};
  }
  std::expected<void, encode::EncoderError> request_keyframe() override { return {}; }
  std::expected<void, encode::EncoderError> set_rate_control(encode::RateControl) override { return {}; }
  std::expected<void, encode::EncoderError> invalidate_references(
      const encode::ReferenceInvalidation&) override {
    return {};
  }
  void refresh_long_term_reference() override {}
  std::expected<std::vector<encode::EncodedFrame>, encode::EncoderError> flush() override {
    ++counts_->flushed;
    return std::vector<encode::EncodedFrame>{};
  }
  encode::EncoderCapabilities capabilities() const override { return {}; }

 private:
  std::shared_ptr<Counts> counts_;
};

}  // namespace quorv::capture::testing
