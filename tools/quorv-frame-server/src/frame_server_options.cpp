/*
 * Turns the frame server's command-line arguments into FrameServerOptions through a table of
 * option rules. --format has its own rule, which accepts either a media type index or a camera
 * format.
 */
#include "frame_server_options.h"

#include <algorithm>

#include "camera_format_text.h"
#include "common/option_rules.h"
#include "common/parse_number.h"

namespace quorv::frame_server {
namespace {

std::expected<void, Error> store_format(FrameServerOptions& options, OptionArgument argument) {
  // A plain number is taken as an index, and anything else must parse as a camera format. For
  // example, "2" selects index 2, while "640x360@30" is a format of 30/1.
  if (auto index = parse_unsigned<std::uint32_t>(argument.value)) {
    options.format = *index;
    return {};
  }
  auto format = tools::parse_camera_format(argument.value);
  if (!format) return std::unexpected(format.error().context("invalid value for --format"));
  options.format = *format;
  return {};
}

constexpr OptionRule<FrameServerOptions> kOptionRules[] = {
    {"--library", store_text_option<&FrameServerOptions::library_path>},
    {"--list", set_switch_option<&FrameServerOptions::list>, false},
    {"--format", store_format},
    {"--requests", store_number_option<&FrameServerOptions::requests>},
    {"--duration", store_number_option<&FrameServerOptions::duration_seconds>},
    {"--frames", store_number_option<&FrameServerOptions::max_frames>},
    {"--out", store_text_option<&FrameServerOptions::out_path>},
    {"--png", store_text_option<&FrameServerOptions::png_path>},
};

}  // namespace

std::expected<FrameServerOptions, Error> parse_frame_server_options(
    const std::vector<std::string>& arguments) {
  FrameServerOptions options;
  // --help anywhere wins before any option is checked, so a bad option next to it is not reported.
  if (std::ranges::find(arguments, "--help") != arguments.end()) {
    options.show_help = true;
    return options;
  }
  if (auto applied = apply_option_rules<FrameServerOptions>(kOptionRules, arguments, options); !applied)
    return std::unexpected(std::move(applied.error()));
  return options;
}

}  // namespace quorv::frame_server
