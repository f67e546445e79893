#pragma once

// The host's encoded camera stream as it travels over the pipe: one stream header per connection, then
// access units, each behind a header of its own. Integers are little-endian. These functions work on bytes
// only, so that the host's writer, the camera's reader and the fuzzer share them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "common/error.h"

namespace quorv::vcam {

inline constexpr std::size_t kEncodedStreamHeaderSize = 24;
inline constexpr std::size_t kAccessUnitHeaderSize = 16;
inline constexpr std::uint32_t kEncodedStreamMagic = 0x52434553;
inline constexpr std::uint32_t kEncodedStreamVersion = 1;
// The largest access unit a connection may carry: 16 MiB.
inline constexpr std::uint32_t kMaxAccessUnitLength = 16u * 1024u * 1024u;
inline constexpr std::uint32_t kAccessUnitKeyframe = 0x1;
// The largest picture a stream may declare: H.264's highest levels top out at 8192x4320 worth of
// macroblocks. The bound is on the area, with each side at most 8192, so that a portrait stream of the same
// size passes too. The header comes from whoever created the pipe first, and the decoder's buffers follow
// it, so a larger one is refused rather than trusted.
inline constexpr std::uint32_t kMaxPictureSide = 8192;
inline constexpr std::uint64_t kMaxPictureArea = 8192u * 4320u;

struct EncodedStreamHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frame_rate_num = 0;
  std::uint32_t frame_rate_den = 0;

  friend bool operator==(const EncodedStreamHeader&, const EncodedStreamHeader&) = default;
};

struct AccessUnitHeader {
  std::uint32_t length = 0;
  std::uint32_t flags = 0;
  std::uint64_t pts_us = 0;

  // Decoding can start here: for H.264 the access unit carries the SPS, the PPS and an IDR picture.
  bool keyframe() const { return (flags & kAccessUnitKeyframe) != 0; }
  friend bool operator==(const AccessUnitHeader&, const AccessUnitHeader&) = default;
};

// Magic, version and a non-zero size within the bounds above; anything else is "invalid redirected camera
// encoded-stream header", with the size as its cause when that is what is wrong.
std::expected<EncodedStreamHeader, Error> parse_encoded_stream_header(
    std::span<const std::uint8_t, kEncodedStreamHeaderSize> bytes);
// A length of 1 to 16 MiB; flags other than the keyframe bit are kept but mean nothing.
std::expected<AccessUnitHeader, Error> parse_access_unit_header(
    std::span<const std::uint8_t, kAccessUnitHeaderSize> bytes);

std::array<std::uint8_t, kEncodedStreamHeaderSize> encode_encoded_stream_header(
    const EncodedStreamHeader& header);
std::array<std::uint8_t, kAccessUnitHeaderSize> encode_access_unit_header(const AccessUnitHeader& header);

// One frame at the header's rate in 100 ns units, with both terms raised to at least 1: 30/1 gives 333333.
std::int64_t frame_duration_100ns(std::uint32_t frame_rate_num, std::uint32_t frame_rate_den);

}  // namespace quorv::vcam
