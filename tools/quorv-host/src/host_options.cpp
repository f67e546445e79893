#include "host_options.h"

#include <string_view>

#include "common/option_rules.h"
#include "common/parse_number.h"

namespace quorv::host {
namespace {

std::expected<void, Error> add_control(HostOptions& options, OptionArgument argument) {
  auto parsed = parse_scheduled_control(argument.value);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  options.controls.push_back(*parsed);
  return {};
}

std::expected<void, Error> add_environment(HostOptions& options, OptionArgument argument) {
  const std::size_t equals = argument.value.find('=');
  // Windows keeps names starting with '=' for itself, so a name never does.
  if (equals == std::string_view::npos || equals == 0) {
    return std::unexpected(Error("invalid value '" + std::string(argument.value) + "' for " +
                                 std::string(argument.name) + " (expected NAME=VALUE)"));
  }
  options.environment.push_back(EnvironmentSetting{std::string(argument.value.substr(0, equals)),
                                                   std::string(argument.value.substr(equals + 1))});
  return {};
}

template <std::optional<std::string> HostOptions::*Field>
std::expected<void, Error> store_path(HostOptions& options, OptionArgument argument) {
  if (argument.value.empty())
    return std::unexpected(Error("invalid value '' for " + std::string(argument.name)));
  options.*Field = std::string(argument.value);
  return {};
}

std::expected<void, Error> replaced(HostOptions&, OptionArgument argument) {
  return std::unexpected(
      Error(std::string(argument.name) + " is gone: schedule each message with --control-at FRAME:MESSAGE"));
}

// The host's own options that take a value; any other "--name value" pair belongs to the helper.
constexpr OptionRule<HostOptions> kOptionRules[] = {
    {"--helper",
     [](HostOptions& o, OptionArgument a) -> std::expected<void, Error> {
       o.helper_path = a.value;
       return {};
     }},
    {"--frames", store_number_option<&HostOptions::stop_after_frames>},
    {"--duration-ms", store_number_option<&HostOptions::duration_ms>},
    {"--exit-wait-ms", store_number_option<&HostOptions::exit_wait_ms>},
    {"--control-at", add_control},
    {"--env", add_environment},
    {"--out", store_path<&HostOptions::stream_path>},
    {"--png", store_path<&HostOptions::png_path>},
    {"--json", store_path<&HostOptions::json_path>},
    // Named here so that an old command line fails instead of handing the helper an option it refuses.
    {"--control", replaced},
    {"--control-after-frames", replaced},
};

}  // namespace

std::expected<HostOptions, Error> parse_host_options(const std::vector<std::string>& arguments) {
  HostOptions options;
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--") {
      ++i;
      break;
    }
    if (!name.starts_with("--")) break;  // the helper's options start here
    if (name == "--help") {
      options.show_help = true;
      return options;
    }
    if (name == "--verbose") {
      options.verbose = true;
      continue;
    }
    if (i + 1 >= arguments.size()) return std::unexpected(Error("missing value for " + name));
    const std::string& value = arguments[++i];
    if (const auto* rule = find_option_rule<HostOptions>(kOptionRules, name)) {
      if (auto applied = rule->apply(options, {name, value}); !applied)
        return std::unexpected(applied.error());
    } else {
      // Anything else is the helper's: hand the pair on unchanged.
      options.helper_options.push_back(name);
      options.helper_options.push_back(value);
    }
  }
  options.helper_options.insert(options.helper_options.end(),
                                arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  if (options.helper_path.empty()) return std::unexpected(Error("missing --helper PATH"));
  return options;
}

}  // namespace quorv::host
