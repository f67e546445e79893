#include "camera_options.h"

#include <algorithm>
#include <string_view>

#include "camera_format_text.h"
#include "common/option_rules.h"

namespace quorv::host {
namespace {

std::expected<void, Error> store_formats(CameraOptions& options, OptionArgument argument) {
  auto formats = tools::parse_camera_format_list(argument.value);
  if (!formats) return std::unexpected(formats.error().context("invalid value for --formats"));
  // The block has room for this many entries; more would be dropped silently by the camera.
  if (formats->size() > vcam::kMaxFormatCount) {
    return std::unexpected(Error("--formats lists " + std::to_string(formats->size()) + " formats, at most " +
                                 std::to_string(vcam::kMaxFormatCount) + " fit"));
  }
  options.formats = std::move(*formats);
  return {};
}

constexpr OptionRule<CameraOptions> kOptionRules[] = {
    {"--formats", store_formats},
    {"--h264", store_text_option<&CameraOptions::h264_path>},
    {"--loop", set_switch_option<&CameraOptions::loop>, false},
    {"--from-helper", store_text_option<&CameraOptions::helper_path>},
    {"--events", store_number_option<&CameraOptions::max_events>},
    {"--duration", store_number_option<&CameraOptions::duration_seconds>},
};

}  // namespace

std::expected<CameraOptions, Error> parse_camera_options(const std::vector<std::string>& arguments) {
  CameraOptions options;
  if (std::ranges::find(arguments, "--help") != arguments.end()) {
    options.show_help = true;
    return options;
  }
  if (auto applied = apply_option_rules<CameraOptions>(kOptionRules, arguments, options); !applied)
    return std::unexpected(std::move(applied.error()));
  if (options.formats.empty()) return std::unexpected(Error("missing --formats LIST"));
  if (options.h264_path && options.helper_path)
    return std::unexpected(Error("--h264 and --from-helper are two streams, give one"));
  if (options.loop && !options.h264_path) return std::unexpected(Error("--loop needs --h264 FILE"));
  return options;
}

}  // namespace quorv::host
