#pragma once

#include <platform/owned_handle.h>
#include <platform/win32.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "contract/encoder_config.h"
#include "wgc_ipc/codec.h"

namespace quorv::wgc_ipc {

// The helper's parsed command line. Both handles are required and belong to the options from parsing on,
// so that whoever drops the options closes them; everything else has a default.
struct HelperOptions {
  OwnedHandle frame_write_handle;
  OwnedHandle control_read_handle;
  Codec codec = Codec::H265;
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
  std::uint32_t fps = 60;
  std::uint32_t bitrate_kbps = 5000;
  std::uint8_t qp = 0;  // 0: no constant QP
  std::optional<encode::EncoderPreset> encoder_preset;
  std::uint32_t hevc_profile = 1;
  bool hdr = false;
  bool chroma_444 = false;

  // Bits per second handed to the encoder: kilobits x 1000, saturating rather than wrapping.
  std::uint32_t bitrate_bps() const;
  // The constant QP when one is requested.
  std::optional<std::uint8_t> constant_qp() const;
  // A profile override only for HEVC and only when it differs from the default profile 1.
  std::optional<std::uint32_t> profile_override() const;
};

// The preset a numeric code selects: 1-7 NVENC preset, 11-13 AMF quality, 21-27 oneVPL target usage;
// any other code selects none (it is not an error).
std::optional<encode::EncoderPreset> decode_encoder_preset(std::uint8_t code);

// The value of the first "--log-file" pair, scanning (name, value) pairs; absent without one.
std::optional<std::string> find_log_file(std::span<const std::string> arguments);

// A handle as the command line carries it: the decimal value of the handle the child inherited.
HANDLE handle_from_value(std::uint64_t value);

// Parses the arguments after the program name. A valid frame write handle is the helper's from the
// moment both handle values are read, so it is closed when only the control handle is invalid; on
// errors before that point neither handle is touched.
std::expected<HelperOptions, Error> parse_helper_options(std::span<const std::string> arguments);

}  // namespace quorv::wgc_ipc
