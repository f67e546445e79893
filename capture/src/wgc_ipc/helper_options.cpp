#include "wgc_ipc/helper_options.h"

#include <platform/win32.h>

#include <algorithm>
#include <cctype>
#include <limits>

namespace quorv::wgc_ipc {
namespace {

constexpr std::uint64_t kInvalidHandleValue = std::numeric_limits<std::uint64_t>::max();

// Unsigned decimal: one optional "+", then digits only. The three messages are the ones the host
// service already matches on.
template <class T>
std::expected<T, Error> parse_unsigned(std::string_view text) {
  if (text.empty()) return std::unexpected(Error("cannot parse integer from empty string"));
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::unexpected(Error("invalid digit found in string"));
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<T>::max() - digit) / 10) {
      return std::unexpected(Error("number too large to fit in target type"));
    }
    value = value * 10 + digit;
  }
  return static_cast<T>(value);
}

std::expected<bool, Error> parse_bool(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::unexpected(Error("provided string was not `true` or `false`"));
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::expected<Codec, Error> parse_codec(std::string_view text) {
  const std::string lower = ascii_lower(text);
  if (lower == "h264") return Codec::H264;
  if (lower == "h265" || lower == "hevc") return Codec::H265;
  if (lower == "av1") return Codec::AV1;
  return std::unexpected(Error("unsupported WGC helper codec '" + lower + "'"));
}

std::expected<bool, Error> parse_chroma_444(std::string_view text) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front())))
    trimmed.remove_prefix(1);
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
    trimmed.remove_suffix(1);
  if (trimmed == "420") return false;
  if (trimmed == "444") return true;
  return std::unexpected(Error("unsupported chroma format '" + std::string(text) + "'"));
}

// Stores a parsed value into its field, or hands the parse error on.
template <class T, class Field>
std::expected<void, Error> store(std::expected<T, Error> parsed, Field& field) {
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  field = static_cast<Field>(*parsed);
  return {};
}

std::expected<void, Error> apply_option(HelperOptions& options, std::optional<std::uint64_t>& frame_handle,
                                        std::optional<std::uint64_t>& control_handle, std::string_view name,
                                        std::string_view value) {
  if (name == "--frame-write-handle") return store(parse_unsigned<std::uint64_t>(value), frame_handle);
  if (name == "--control-read-handle") return store(parse_unsigned<std::uint64_t>(value), control_handle);
  if (name == "--codec") return store(parse_codec(value), options.codec);
  if (name == "--width") return store(parse_unsigned<std::uint32_t>(value), options.width);
  if (name == "--height") return store(parse_unsigned<std::uint32_t>(value), options.height);
  if (name == "--fps") return store(parse_unsigned<std::uint32_t>(value), options.fps);
  if (name == "--bitrate-kbps") return store(parse_unsigned<std::uint32_t>(value), options.bitrate_kbps);
  if (name == "--qp") return store(parse_unsigned<std::uint8_t>(value), options.qp);
  if (name == "--encoder-preset") {
    auto code = parse_unsigned<std::uint8_t>(value);
    if (!code) return std::unexpected(std::move(code.error()));
    options.encoder_preset = decode_encoder_preset(*code);
    return {};
  }
  if (name == "--hevc-profile") return store(parse_unsigned<std::uint32_t>(value), options.hevc_profile);
  if (name == "--hdr") return store(parse_bool(value), options.hdr);
  if (name == "--chroma-format") return store(parse_chroma_444(value), options.chroma_444);
  if (name == "--log-file") return {};  // the entry point opens it before parsing
  return std::unexpected(Error("unknown WGC helper argument '" + std::string(name) + "'"));
}

bool is_known_option(std::string_view name) {
  static constexpr std::string_view kOptions[] = {"--frame-write-handle",
                                                  "--control-read-handle",
                                                  "--codec",
                                                  "--width",
                                                  "--height",
                                                  "--fps",
                                                  "--bitrate-kbps",
                                                  "--qp",
                                                  "--encoder-preset",
                                                  "--hevc-profile",
                                                  "--hdr",
                                                  "--chroma-format",
                                                  "--log-file"};
  return std::find(std::begin(kOptions), std::end(kOptions), name) != std::end(kOptions);
}

bool is_invalid_handle(std::uint64_t value) {
  return value == 0 || value == kInvalidHandleValue;
}

}  // namespace

std::uint32_t HelperOptions::bitrate_bps() const {
  const std::uint64_t bps = static_cast<std::uint64_t>(bitrate_kbps) * 1000;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bps, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<std::uint8_t> HelperOptions::constant_qp() const {
  if (qp == 0) return std::nullopt;
  return qp;
}

std::optional<std::uint32_t> HelperOptions::profile_override() const {
  if (codec != Codec::H265 || hevc_profile == 1) return std::nullopt;
  return hevc_profile;
}

std::optional<encode::EncoderPreset> decode_encoder_preset(std::uint8_t code) {
  using encode::EncoderPresetForm;
  if (code >= 1 && code <= 7) return encode::EncoderPreset{EncoderPresetForm::NvencPreset, code};
  if (code >= 11 && code <= 13) {
    return encode::EncoderPreset{EncoderPresetForm::AmfQuality, static_cast<std::uint8_t>(code - 10)};
  }
  if (code >= 21 && code <= 27) {
    return encode::EncoderPreset{EncoderPresetForm::VplTargetUsage, static_cast<std::uint8_t>(code - 20)};
  }
  return std::nullopt;
}

std::optional<std::string> find_log_file(std::span<const std::string> arguments) {
  // Every option takes exactly one value, so the pairs line up with the options.
  for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
    if (arguments[i] == "--log-file") return arguments[i + 1];
  }
  return std::nullopt;
}

std::expected<HelperOptions, Error> parse_helper_options(std::span<const std::string> arguments) {
  HelperOptions options;
  std::optional<std::uint64_t> frame_handle;
  std::optional<std::uint64_t> control_handle;
  for (std::size_t i = 0; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    if (!is_known_option(name)) return std::unexpected(Error("unknown WGC helper argument '" + name + "'"));
    if (i + 1 >= arguments.size()) return std::unexpected(Error("missing value for " + name));
    if (auto applied = apply_option(options, frame_handle, control_handle, name, arguments[i + 1]);
        !applied) {
      return std::unexpected(std::move(applied.error()));
    }
  }
  if (!frame_handle) return std::unexpected(Error("missing --frame-write-handle"));
  if (!control_handle) return std::unexpected(Error("missing --control-read-handle"));
  options.width = std::max<std::uint32_t>(options.width, 1);
  options.height = std::max<std::uint32_t>(options.height, 1);
  options.fps = std::max<std::uint32_t>(options.fps, 1);

  if (is_invalid_handle(*frame_handle)) return std::unexpected(Error("received invalid Windows handle"));
  if (is_invalid_handle(*control_handle)) {
    // The frame handle is valid and already ours; nobody else will close it.
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(*frame_handle)));
    return std::unexpected(Error("received invalid Windows handle"));
  }
  options.frame_write_handle = *frame_handle;
  options.control_read_handle = *control_handle;
  return options;
}

}  // namespace quorv::wgc_ipc
