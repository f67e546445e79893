#include "wgc_ipc/helper_options.h"

#include <platform/win32.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "common/option_rules.h"
#include "common/parse_number.h"

namespace quorv::wgc_ipc {
namespace {

// The helper has always accepted one leading "+" before its numbers.
template <class T>
std::expected<T, Error> parse_count(std::string_view text) {
  return parse_unsigned<T>(text, PlusSign::Accepted);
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

// What parsing fills: the options, and the two handles, which have no default.
struct Parsed {
  HelperOptions options;
  std::optional<std::uint64_t> frame_handle;
  std::optional<std::uint64_t> control_handle;
};

// Every option the helper accepts; a name that is not here is unknown.
constexpr OptionRule<Parsed> kOptionRules[] = {
    {"--frame-write-handle",
     [](Parsed& p, OptionArgument a) {
       return store_option(parse_count<std::uint64_t>(a.value), p.frame_handle);
     }},
    {"--control-read-handle",
     [](Parsed& p, OptionArgument a) {
       return store_option(parse_count<std::uint64_t>(a.value), p.control_handle);
     }},
    {"--codec",
     [](Parsed& p, OptionArgument a) { return store_option(parse_codec(a.value), p.options.codec); }},
    {"--width",
     [](Parsed& p, OptionArgument a) {
       return store_option(parse_count<std::uint32_t>(a.value), p.options.width);
     }},
    {"--height",
     [](Parsed& p, OptionArgument a) {
       return store_option(parse_count<std::uint32_t>(a.value), p.options.height);
     }},
    {"--fps",
     [](Parsed& p, OptionArgument a) {
       return store_option(parse_count<std::uint32_t>(a.value), p.options.fps);
     }},
    {"--bitrate-kbps",
     [](Parsed& p, OptionArgument a) {
       return store_option(parse_count<std::uint32_t>(a.value), p.options.bitrate_kbps);
     }},
    {"--qp", [](Parsed& p,
                OptionArgument a) { return store_option(parse_count<std::uint8_t>(a.value), p.options.qp); }},
    {"--encoder-preset",
     [](Parsed& p, OptionArgument a) -> std::expected<void, Error> {
       auto code = parse_count<std::uint8_t>(a.value);
       if (!code) return std::unexpected(std::move(code.error()));
       p.options.encoder_preset = decode_encoder_preset(*code);
       return {};
     }},
    {"--hevc-profile",
     [](Parsed& p, OptionArgument a) {
       return store_option(parse_count<std::uint32_t>(a.value), p.options.hevc_profile);
     }},
    {"--hdr", [](Parsed& p, OptionArgument a) { return store_option(parse_hdr(a.value), p.options.hdr); }},
    {"--chroma-format",
     [](Parsed& p, OptionArgument a) {
       return store_option(parse_chroma_444(a.value), p.options.chroma_444);
     }},
    // The entry point opens the log file before parsing; here its value is only accepted.
    {"--log-file", [](Parsed&, OptionArgument) -> std::expected<void, Error> { return {}; }},
};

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
    const auto* rule = find_option_rule<Parsed>(kOptionRules, name);
    if (rule == nullptr) return std::unexpected(Error("unknown WGC helper argument '" + name + "'"));
    if (i + 1 >= arguments.size()) return std::unexpected(Error("missing value for " + name));
    if (auto applied = rule->apply(parsed, {name, arguments[i + 1]}); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
  }
  auto& [options, frame_handle, control_handle] = parsed;
  if (!frame_handle) return std::unexpected(Error("missing --frame-write-handle"));
  if (!control_handle) return std::unexpected(Error("missing --control-read-handle"));
  options.width = std::max<std::uint32_t>(options.width, 1);
  options.height = std::max<std::uint32_t>(options.height, 1);
  options.fps = std::max<std::uint32_t>(options.fps, 1);

  // Zero and all bits set are the two ways a caller says "no handle".
  if (!OwnedHandle::is_valid(handle_from_value(*frame_handle))) {
    return std::unexpected(Error("received invalid Windows handle"));
  }
  // Ours from here: nobody else closes it, so returning an error below closes it.
  options.frame_write_handle = OwnedHandle(handle_from_value(*frame_handle));
  if (!OwnedHandle::is_valid(handle_from_value(*control_handle))) {
    return std::unexpected(Error("received invalid Windows handle"));
  }
  options.control_read_handle = OwnedHandle(handle_from_value(*control_handle));
  return std::move(options);
}

}  // namespace quorv::wgc_ipc
