#pragma once

// The block the host service shares with the camera: it offers formats through it, and the camera
// reports back the format an application chose. The host owns the layout; these functions work on the
// mapped bytes only, so that opening and mapping stay with the caller.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "common/error.h"

namespace quorv::vcam {

struct CameraFormat {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frame_rate_num = 0;
  std::uint32_t frame_rate_den = 0;

  friend bool operator==(const CameraFormat&, const CameraFormat&) = default;
};

inline constexpr std::size_t kStaticCameraConfigSize = 1072;
inline constexpr std::uint32_t kStaticCameraConfigMagic = 0x52434346;
inline constexpr std::uint32_t kStaticCameraConfigVersion = 2;
inline constexpr std::size_t kCameraFormatSize = 16;
inline constexpr std::size_t kCurrentFormatOffset = 32;
inline constexpr std::size_t kFormatsOffset = 48;
inline constexpr std::size_t kMaxFormatCount = 64;

// Magic, version and non-zero dimensions, in that order; the first failure is the one reported. A span
// shorter than the block fails before any of them.
std::expected<void, Error> validate_static_camera_config(std::span<const std::uint8_t> block);

// The formats the camera offers, the first being its default: the current format, then the first
// format_count entries (at most 64). Zero sizes and repeats are dropped, and a frame rate numerator or
// denominator of 0 becomes 1, so that every offer turns into a usable media type.
std::expected<std::vector<CameraFormat>, Error> read_offered_formats(std::span<const std::uint8_t> block);

// Bytes 32 to 47 as they stand, of a block that validates: what the host reads after a demand event.
std::expected<CameraFormat, Error> read_current_format(std::span<const std::uint8_t> block);

// The 16 bytes of the current format fields: width and height as chosen, the frame rate numerator and
// denominator raised to at least 1.
void encode_current_format(const CameraFormat& format, std::span<std::uint8_t, kCameraFormatSize> out);

// Stores the chosen format at bytes 32 to 47 of a block that validates; on failure nothing is written.
// The rest of the block is the host's and stays untouched.
std::expected<void, Error> write_current_format(std::span<std::uint8_t> block, const CameraFormat& format);

// The whole block as the host service fills it: every format is an entry, and the first one is also the
// current format and gives the block's width and height. Reserved bytes are zero. Needs 1 to 64 formats,
// none of zero size; on failure nothing is written.
std::expected<void, Error> encode_static_camera_config(std::span<const CameraFormat> formats,
                                                       std::span<std::uint8_t, kStaticCameraConfigSize> out);

}  // namespace quorv::vcam
