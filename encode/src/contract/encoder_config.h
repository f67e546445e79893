#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace quorv::encode {

// The names are also what logs print for a codec.
enum class VideoCodec : std::uint8_t { H264 = 0, HEVC = 1, AV1 = 2 };

std::string_view to_string(VideoCodec codec);

struct BitrateControl {
  std::uint32_t bits_per_second;
  friend bool operator==(const BitrateControl&, const BitrateControl&) = default;
};
struct ConstantQpControl {
  std::uint8_t qp;
  friend bool operator==(const ConstantQpControl&, const ConstantQpControl&) = default;
};
// Index 0 is `Bitrate`, index 1 `ConstantQp`: the variant index is the wire tag.
using RateControl = std::variant<BitrateControl, ConstantQpControl>;

// A backend-specific preset; each backend reads only its own form and treats the others as no preset.
enum class EncoderPresetForm : std::uint8_t { NvencPreset = 0, AmfQuality = 1, VplTargetUsage = 2 };

struct EncoderPreset {
  EncoderPresetForm form;
  std::uint8_t level;
  friend bool operator==(const EncoderPreset&, const EncoderPreset&) = default;
};

struct EncoderConfig {
  std::optional<std::uint32_t> gop_length;
  std::optional<std::uint32_t> profile;  // Media Foundation profile numbering
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frame_rate_num = 0;
  std::uint32_t frame_rate_den = 0;
  std::uint32_t bitrate = 0;  // bits per second, also reported to some runtimes in QP mode
  std::optional<std::uint8_t> qp;
  std::optional<EncoderPreset> preset;
  bool hdr = false;
  bool yuv444 = false;
  VideoCodec codec = VideoCodec::H264;
  std::uint8_t input_format = 0;  // 0 = B8G8R8A8 textures

  // The mode the encoder starts in: constant QP when one is configured, else the bit rate.
  RateControl initial_rate_control() const;

  friend bool operator==(const EncoderConfig&, const EncoderConfig&) = default;
};

// The names are also the text that error messages print. A resolved backend is never `Auto`.
enum class EncoderBackend : std::uint8_t {
  Auto = 0,
  Nvenc = 1,
  IntelVpl = 2,
  AmdAmf = 3,
  HardwareMft = 4,
  Software = 5,
};

std::string_view to_string(EncoderBackend backend);

}  // namespace quorv::encode
