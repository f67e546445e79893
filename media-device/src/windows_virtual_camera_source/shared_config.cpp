#include "windows_virtual_camera_source/shared_config.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace quorv::vcam {
namespace {

constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kWidthOffset = 8;
constexpr std::size_t kHeightOffset = 12;
constexpr std::size_t kFormatCountOffset = 24;

// Byte by byte, so that the block's alignment and the machine's byte order never matter.
std::uint32_t load_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void store_u32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

CameraFormat load_format(std::span<const std::uint8_t> block, std::size_t offset) {
  return {load_u32(block, offset), load_u32(block, offset + 4), load_u32(block, offset + 8),
          load_u32(block, offset + 12)};
}

std::string hex(std::uint32_t value) {
  char digits[8];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr;
  return "0x" + std::string(digits, end);
}

}  // namespace

std::expected<void, Error> validate_static_camera_config(std::span<const std::uint8_t> block) {
  if (block.size() < kStaticCameraConfigSize) {
    return std::unexpected(
        Error("redirected camera static config too short: " + std::to_string(block.size()) +
              " bytes, expected " + std::to_string(kStaticCameraConfigSize)));
  }
  if (const auto magic = load_u32(block, kMagicOffset); magic != kStaticCameraConfigMagic) {
    return std::unexpected(Error("invalid redirected camera static config magic: " + hex(magic)));
  }
  if (const auto version = load_u32(block, kVersionOffset); version != kStaticCameraConfigVersion) {
    return std::unexpected(
        Error("unsupported redirected camera static config version: " + std::to_string(version)));
  }
  const auto width = load_u32(block, kWidthOffset);
  const auto height = load_u32(block, kHeightOffset);
  if (width == 0 || height == 0) {
    return std::unexpected(Error("invalid redirected camera dimensions: " + std::to_string(width) + "x" +
                                 std::to_string(height)));
  }
  return {};
}

std::expected<std::vector<CameraFormat>, Error> read_offered_formats(std::span<const std::uint8_t> block) {
  if (auto valid = validate_static_camera_config(block); !valid)
    return std::unexpected(std::move(valid.error()));

  std::vector<CameraFormat> offers;
  const auto offer = [&offers](CameraFormat format) {
    if (format.width == 0 || format.height == 0) return;
    format.frame_rate_num = std::max<std::uint32_t>(format.frame_rate_num, 1);
    format.frame_rate_den = std::max<std::uint32_t>(format.frame_rate_den, 1);
    if (std::ranges::find(offers, format) == offers.end()) offers.push_back(format);
  };
  offer(load_format(block, kCurrentFormatOffset));
  const std::size_t count = std::min<std::size_t>(load_u32(block, kFormatCountOffset), kMaxFormatCount);
  for (std::size_t i = 0; i < count; ++i) offer(load_format(block, kFormatsOffset + i * kCameraFormatSize));
  return offers;
}

std::expected<CameraFormat, Error> read_current_format(std::span<const std::uint8_t> block) {
  if (auto valid = validate_static_camera_config(block); !valid)
    return std::unexpected(std::move(valid.error()));
  return load_format(block, kCurrentFormatOffset);
}

void encode_current_format(const CameraFormat& format, std::span<std::uint8_t, kCameraFormatSize> out) {
  store_u32(out, 0, format.width);
  store_u32(out, 4, format.height);
  store_u32(out, 8, std::max<std::uint32_t>(format.frame_rate_num, 1));
  store_u32(out, 12, std::max<std::uint32_t>(format.frame_rate_den, 1));
}

std::expected<void, Error> write_current_format(std::span<std::uint8_t> block, const CameraFormat& format) {
  if (auto valid = validate_static_camera_config(block); !valid) return valid;
  // The host may read the block at any time. Two 8-byte stores, the size and then the rate, mean it never
  // sees a width without its height, or a numerator without its denominator.
  std::array<std::uint8_t, kCameraFormatSize> bytes{};
  encode_current_format(format, bytes);
  for (std::size_t half = 0; half < 2; ++half) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + 8 * half, sizeof value);
    std::uint8_t* const target = block.data() + kCurrentFormatOffset + 8 * half;
    if (reinterpret_cast<std::uintptr_t>(target) % alignof(std::uint64_t) == 0) {
      __atomic_store_n(reinterpret_cast<std::uint64_t*>(target), value, __ATOMIC_RELAXED);
    } else {
      // Only a copy of the block outside shared memory is laid out so.
      std::memcpy(target, &value, sizeof value);
    }
  }
  return {};
}

std::expected<void, Error> encode_static_camera_config(std::span<const CameraFormat> formats,
                                                       std::span<std::uint8_t, kStaticCameraConfigSize> out) {
  if (formats.empty() || formats.size() > kMaxFormatCount) {
    return std::unexpected(Error("a redirected camera static config holds 1 to " +
                                 std::to_string(kMaxFormatCount) + " formats, not " +
                                 std::to_string(formats.size())));
  }
  const auto empty =
      std::ranges::find_if(formats, [](const CameraFormat& f) { return f.width == 0 || f.height == 0; });
  if (empty != formats.end()) {
    return std::unexpected(Error("invalid redirected camera dimensions: " + std::to_string(empty->width) +
                                 "x" + std::to_string(empty->height)));
  }
  std::ranges::fill(out, std::uint8_t{0});
  store_u32(out, kMagicOffset, kStaticCameraConfigMagic);
  store_u32(out, kVersionOffset, kStaticCameraConfigVersion);
  store_u32(out, kWidthOffset, formats.front().width);
  store_u32(out, kHeightOffset, formats.front().height);
  store_u32(out, kFormatCountOffset, static_cast<std::uint32_t>(formats.size()));
  encode_current_format(formats.front(), out.subspan<kCurrentFormatOffset, kCameraFormatSize>());
  for (std::size_t i = 0; i < formats.size(); ++i) {
    encode_current_format(formats[i],
                          out.subspan(kFormatsOffset + i * kCameraFormatSize).first<kCameraFormatSize>());
  }
  return {};
}

}  // namespace quorv::vcam
