#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "contract/encoder_control.h"

namespace quorv::host {

// When a scheduled control message is due: once the host has received `count` frames, or `count`
// milliseconds after the first frame arrived.
struct ControlTrigger {
  enum class Kind { AfterFrames, AfterFirstFrameMs };
  Kind kind = Kind::AfterFrames;
  std::uint64_t count = 0;
  friend bool operator==(const ControlTrigger&, const ControlTrigger&) = default;
};

struct ScheduledControl {
  ControlTrigger trigger;
  encode::EncoderControl control;
  friend bool operator==(const ScheduledControl&, const ScheduledControl&) = default;
};

// "FRAME:MESSAGE" or "MSms:MESSAGE", MESSAGE as parse_control reads it.
std::expected<ScheduledControl, Error> parse_scheduled_control(std::string_view text);
// The text parse_scheduled_control reads back.
std::string describe_scheduled_control(const ScheduledControl& scheduled);

// The messages of one run in command-line order; each is handed out once, when it falls due.
class ControlSchedule {
 public:
  explicit ControlSchedule(std::vector<ScheduledControl> controls) : pending_(std::move(controls)) {}

  // Takes every message due at `frames` received frames, or, once the first frame has arrived,
  // `since_first_frame` after it.
  std::vector<ScheduledControl> take_due(std::uint64_t frames,
                                         std::optional<std::chrono::milliseconds> since_first_frame);
  // The earliest time-triggered message still pending, as time after the first frame.
  std::optional<std::chrono::milliseconds> next_time() const;
  // Messages never handed out, in command-line order.
  const std::vector<ScheduledControl>& pending() const { return pending_; }

 private:
  std::vector<ScheduledControl> pending_;
};

}  // namespace quorv::host
