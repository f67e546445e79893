#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quorv::encode {

// One encoder output unit. `data` is shared and immutable so that a frame moves to the pipe writer
// without copying the access unit.
struct EncodedFrame {
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  std::uint64_t frame_index = 0;  // 0 for the first input submitted to this encoder, then one per input
  std::uint64_t pts_us = 0;
  std::uint64_t wall_clock_us = 0;  // microseconds since 1970-01-01 UTC; 0 until the frame sink stamps it
  bool keyframe = false;
  bool recovery = false;
  bool long_term_reference = false;
  std::optional<std::vector<std::uint8_t>> codec_config;  // sequence headers, where first produced or changed
};

// The presentation time in microseconds from a capture timestamp in 100-ns units; 0 or less gives 0.
constexpr std::uint64_t pts_us_from_100ns(std::int64_t timestamp_100ns) {
  return timestamp_100ns <= 0 ? 0 : static_cast<std::uint64_t>(timestamp_100ns) / 10;
}

}  // namespace quorv::encode
