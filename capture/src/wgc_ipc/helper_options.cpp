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

// What parsing fills: the options, and the two handles, which have no default.
struct Parsed {
  HelperOptions options;
  std::optional<std::uint64_t> frame_handle;
  std::optional<std::uint64_t> control_handle;
};

using ApplyOption = std::expected<void, Error> (*)(Parsed&, std::string_view value);

struct OptionRule {
  std::string_view name;
  ApplyOption apply;
};

// Every option the helper accepts; a name that is not here is unknown.
constexpr OptionRule kOptionRules[] = {
    {"--frame-write-handle",
     [](Parsed& p, std::string_view v) { return store(parse_unsigned<std::uint64_t>(v), p.frame_handle); }},
    {"--control-read-handle",
     [](Parsed& p, std::string_view v) { return store(parse_unsigned<std::uint64_t>(v), p.control_handle); }},
    {"--codec", [](Parsed& p, std::string_view v) { return store(parse_codec(v), p.options.codec); }},
    {"--width",
     [](Parsed& p, std::string_view v) { return store(parse_unsigned<std::uint32_t>(v), p.options.width); }},
    {"--height",
     [](Parsed& p, std::string_view v) { return store(parse_unsigned<std::uint32_t>(v), p.options.height); }},
    {"--fps",
     [](Parsed& p, std::string_view v) { return store(parse_unsigned<std::uint32_t>(v), p.options.fps); }},
    {"--bitrate-kbps",
     [](Parsed& p, std::string_view v) {
       return store(parse_unsigned<std::uint32_t>(v), p.options.bitrate_kbps);
     }},
    {"--qp",
     [](Parsed& p, std::string_view v) { return store(parse_unsigned<std::uint8_t>(v), p.options.qp); }},
    {"--encoder-preset",
     [](Parsed& p, std::string_view v) -> std::expected<void, Error> {
       auto code = parse_unsigned<std::uint8_t>(v);
       if (!code) return std::unexpected(std::move(code.error()));
       p.options.encoder_preset = decode_encoder_preset(*code);
       return {};
     }},
    {"--hevc-profile",
     [](Parsed& p, std::string_view v) {
       return store(parse_unsigned<std::uint32_t>(v), p.options.hevc_profile);
     }},
    {"--hdr", [](Parsed& p, std::string_view v) { return store(parse_bool(v), p.options.hdr); }},
    {"--chroma-format",
     [](Parsed& p, std::string_view v) { return store(parse_chroma_444(v), p.options.chroma_444); }},
    // The entry point opens the log file before parsing; here its value is only accepted.
    {"--log-file", [](Parsed&, std::string_view) -> std::expected<void, Error> { return {}; }},
};

bool is_invalid_handle(std::uint64_t value) {
  return value == 0 || value == kInvalidHandleValue;
}

}  // namespace

HANDLE handle_from_value(std::uint64_t value) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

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
  Parsed parsed;
  for (std::size_t i = 0; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    const auto rule = std::find_if(std::begin(kOptionRules), std::end(kOptionRules),
                                   [&](const OptionRule& each) { return each.name == name; });
    if (rule == std::end(kOptionRules)) {
      return std::unexpected(Error("unknown WGC helper argument '" + name + "'"));
    }
    if (i + 1 >= arguments.size()) return std::unexpected(Error("missing value for " + name));
    if (auto applied = rule->apply(parsed, arguments[i + 1]); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
  }
  auto& [options, frame_handle, control_handle] = parsed;
  if (!frame_handle) return std::unexpected(Error("missing --frame-write-handle"));
  if (!control_handle) return std::unexpected(Error("missing --control-read-handle"));
  options.width = std::max<std::uint32_t>(options.width, 1);
  options.height = std::max<std::uint32_t>(options.height, 1);
  options.fps = std::max<std::uint32_t>(options.fps, 1);

  if (is_invalid_handle(*frame_handle)) return std::unexpected(Error("received invalid Windows handle"));
  if (is_invalid_handle(*control_handle)) {
    // The frame handle is valid and already ours; nobody else will close it.
    CloseHandle(handle_from_value(*frame_handle));
    return std::unexpected(Error("received invalid Windows handle"));
  }
  options.frame_write_handle = *frame_handle;
  options.control_read_handle = *control_handle;
  return options;
}

}  // namespace quorv::wgc_ipc
