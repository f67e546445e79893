#include "frame_server_options.h"

#include "camera_format_text.h"
#include "common/option_rules.h"
#include "common/parse_number.h"

namespace quorv::frame_server {
namespace {

std::expected<void, Error> store_format(FrameServerOptions& options, OptionArgument argument) {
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
    {"--library",
     [](FrameServerOptions& o, OptionArgument a) -> std::expected<void, Error> {
       if (a.value.empty()) return std::unexpected(Error("invalid value '' for --library"));
       o.library_path = std::string(a.value);
       return {};
     }},
    {"--format", store_format},
    {"--requests",
     [](FrameServerOptions& o, OptionArgument a) {
       return store_option(option_number<std::uint32_t>(a), o.requests);
     }},
    {"--duration",
     [](FrameServerOptions& o, OptionArgument a) {
       return store_option(option_number<std::uint32_t>(a), o.duration_seconds);
     }},
    {"--frames",
     [](FrameServerOptions& o, OptionArgument a) {
       return store_option(option_number<std::uint64_t>(a), o.max_frames);
     }},
};

}  // namespace

std::expected<FrameServerOptions, Error> parse_frame_server_options(
    const std::vector<std::string>& arguments) {
  FrameServerOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--help") {
      options.show_help = true;
      return options;
    }
    if (name == "--list") {
      options.list = true;
      continue;
    }
    const auto* rule = find_option_rule<FrameServerOptions>(kOptionRules, name);
    if (rule == nullptr) return std::unexpected(Error("unknown option '" + name + "'"));
    if (i + 1 >= arguments.size()) return std::unexpected(Error("missing value for " + name));
    if (auto applied = rule->apply(options, {name, arguments[++i]}); !applied)
      return std::unexpected(applied.error());
  }
  return options;
}

}  // namespace quorv::frame_server
