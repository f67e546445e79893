#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "contract/encoded_frame.h"

namespace quorv::wgc_ipc {

// Largest payload either pipe carries (65 MiB); the length prefix never announces more.
inline constexpr std::uint32_t kMaxPacketBytes = 68157440;

// A frame packet as the host reads it back.
struct FramePacket {
  std::vector<std::uint8_t> data;
  std::uint64_t frame_index = 0;
  std::uint64_t pts_us = 0;
  std::uint64_t wall_clock_us = 0;
  bool keyframe = false;
  bool recovery = false;
  bool long_term_reference = false;
  std::optional<std::vector<std::uint8_t>> codec_config;
  std::uint32_t capabilities = 0;

  friend bool operator==(const FramePacket&, const FramePacket&) = default;
};

// The frame packet payload (without the length prefix) for a frame and the capability word to report.
std::vector<std::uint8_t> encode_frame_packet(const encode::EncodedFrame& frame, std::uint32_t capabilities);

std::expected<FramePacket, Error> decode_frame_packet(std::span<const std::uint8_t> payload);

}  // namespace quorv::wgc_ipc
