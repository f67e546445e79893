#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "contract/video_encoder.h"
#include "windows/session/control_state.h"

namespace quorv::capture::testing {

class ScriptedEncoder;

// What a scripted encoder does; fixed when it is made.
struct EncoderScript {
  int failing_encodes = 0;  // the first ones fail: "device busy"
  // encode() answers with no frame and keeps the input's frame until it is collected or flushed.
  bool keeps_output = false;
  bool reports_held_input = false;  // what holds_submitted_input() answers
  bool fail_collect = false;
  bool fail_rate_control = false;
  bool fail_keyframe = false;
  bool fail_invalidation = false;
  // When set, every encode notes whether the loop had published the capability word first.
  std::shared_ptr<const ControlState> published_to;
};

// What a scripted encoder was asked, kept by the test.
struct EncoderRecord {
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::size_t count(const std::string& call) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), call));
  }
  std::vector<std::int64_t> encoded() const {  // the timestamps of the inputs encoded without error
    std::lock_guard lock(mutex_);
    return encoded_;
  }
  bool published_before_every_encode() const {
    std::lock_guard lock(mutex_);
    return published_before_every_encode_;
  }
  // The loop asks once for every pass that took a frame, to publish the word before encoding.
  std::atomic<int> capability_queries{0};

 private:
  friend class ScriptedEncoder;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::int64_t> encoded_;
  bool published_before_every_encode_ = true;
};

// An encoder that turns every input into one encoded frame carrying the input's timestamp, fails where
// its script says, and records what it was asked to do in a record the test keeps.
class ScriptedEncoder final : public encode::VideoEncoder {
 public:
  using Script = EncoderScript;
  using Record = EncoderRecord;

  explicit ScriptedEncoder(std::shared_ptr<Record> record = std::make_shared<Record>(), Script script = {})
      : record_(std::move(record)), script_(std::move(script)) {}

  std::expected<std::vector<encode::EncodedFrame>, encode::EncoderError> encode(
      const encode::EncodeInput& input) override {
    std::lock_guard lock(record_->mutex_);
    record_->calls_.push_back("encode");
    if (script_.published_to && script_.published_to->capability_word() == 0) {
      record_->published_before_every_encode_ = false;
    }
    if (script_.failing_encodes > 0) {
      --script_.failing_encodes;
      return std::unexpected(encode::EncoderError::Failed{"device busy"});
    }
    record_->encoded_.push_back(input.timestamp_100ns);
    encode::EncodedFrame frame;
    frame.pts_us = encode::pts_us_from_100ns(input.timestamp_100ns);
    if (!script_.keeps_output) return std::vector<encode::EncodedFrame>{std::move(frame)};
    kept_.push_back(std::move(frame));
    return std::vector<encode::EncodedFrame>{};
  }
  bool holds_submitted_input() const override { return script_.reports_held_input; }
  std::expected<std::vector<encode::EncodedFrame>, encode::EncoderError> wait_for_submitted_output()
      override {
    auto kept = take_kept("collect");
    if (script_.fail_collect) return std::unexpected(encode::EncoderError::Failed{"output lost"});
    return kept;
  }
  std::expected<void, encode::EncoderError> request_keyframe() override {
    return result("keyframe", script_.fail_keyframe);
  }
  std::expected<void, encode::EncoderError> set_rate_control(encode::RateControl) override {
    return result("rate", script_.fail_rate_control);
  }
  std::expected<void, encode::EncoderError> invalidate_references(
      const encode::ReferenceInvalidation&) override {
    return result("invalidate", script_.fail_invalidation);
  }
  void refresh_long_term_reference() override { static_cast<void>(result("refresh", false)); }
  std::expected<std::vector<encode::EncodedFrame>, encode::EncoderError> flush() override {
    return take_kept("flush");
  }
  encode::EncoderCapabilities capabilities() const override {
    ++record_->capability_queries;
    return {.keyframe_requests = true};
  }

 private:
  std::expected<void, encode::EncoderError> result(const char* call, bool fail) {
    std::lock_guard lock(record_->mutex_);
    record_->calls_.push_back(call);
    if (fail) return std::unexpected(encode::EncoderError::Failed{std::string(call) + " refused"});
    return {};
  }
  std::vector<encode::EncodedFrame> take_kept(const char* call) {
    std::lock_guard lock(record_->mutex_);
    record_->calls_.push_back(call);
    return std::exchange(kept_, {});
  }

  std::shared_ptr<Record> record_;
  Script script_;
  std::vector<encode::EncodedFrame> kept_;
};

}  // namespace quorv::capture::testing
