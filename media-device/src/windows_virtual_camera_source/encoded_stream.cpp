#include "windows_virtual_camera_source/encoded_stream.h"

#include <algorithm>
#include <string>

namespace quorv::vcam {
namespace {

std::uint64_t load_le(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
  return value;
}

std::uint32_t load_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(load_le(bytes, offset, 4));
}

void store_le(std::span<std::uint8_t> bytes, std::size_t offset, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::expected<EncodedStreamHeader, Error> parse_encoded_stream_header(
    std::span<const std::uint8_t, kEncodedStreamHeaderSize> bytes) {
  const EncodedStreamHeader header{load_u32(bytes, 8), load_u32(bytes, 12), load_u32(bytes, 16),
                                   load_u32(bytes, 20)};
  const Error invalid("invalid redirected camera encoded-stream header");
  if (load_u32(bytes, 0) != kEncodedStreamMagic || load_u32(bytes, 4) != kEncodedStreamVersion ||
      header.width == 0 || header.height == 0)
    return std::unexpected(invalid);
  if (header.width > kMaxPictureSide || header.height > kMaxPictureSide ||
      std::uint64_t{header.width} * header.height > kMaxPictureArea) {
    return std::unexpected(Error("picture " + std::to_string(header.width) + "x" +
                                 std::to_string(header.height) + " is larger than H.264 allows (" +
                                 std::to_string(kMaxPictureArea) + " pixels, sides up to " +
                                 std::to_string(kMaxPictureSide) + ")")
                               .context(invalid.message()));
  }
  return header;
}

std::expected<AccessUnitHeader, Error> parse_access_unit_header(
    std::span<const std::uint8_t, kAccessUnitHeaderSize> bytes) {
  const AccessUnitHeader header{load_u32(bytes, 0), load_u32(bytes, 4), load_le(bytes, 8, 8)};
  if (header.length == 0 || header.length > kMaxAccessUnitLength)
    return std::unexpected(
        Error("invalid redirected camera access-unit length " + std::to_string(header.length)));
  return header;
}

std::array<std::uint8_t, kEncodedStreamHeaderSize> encode_encoded_stream_header(
    const EncodedStreamHeader& header) {
  std::array<std::uint8_t, kEncodedStreamHeaderSize> bytes{};
  store_le(bytes, 0, kEncodedStreamMagic, 4);
  store_le(bytes, 4, kEncodedStreamVersion, 4);
  store_le(bytes, 8, header.width, 4);
  store_le(bytes, 12, header.height, 4);
  store_le(bytes, 16, header.frame_rate_num, 4);
  store_le(bytes, 20, header.frame_rate_den, 4);
  return bytes;
}

std::array<std::uint8_t, kAccessUnitHeaderSize> encode_access_unit_header(const AccessUnitHeader& header) {
  std::array<std::uint8_t, kAccessUnitHeaderSize> bytes{};
  store_le(bytes, 0, header.length, 4);
  store_le(bytes, 4, header.flags, 4);
  store_le(bytes, 8, header.pts_us, 8);
  return bytes;
}

std::int64_t frame_duration_100ns(std::uint32_t frame_rate_num, std::uint32_t frame_rate_den) {
  return 10'000'000 * static_cast<std::int64_t>(std::max<std::uint32_t>(frame_rate_den, 1)) /
         static_cast<std::int64_t>(std::max<std::uint32_t>(frame_rate_num, 1));
}

}  // namespace quorv::vcam
