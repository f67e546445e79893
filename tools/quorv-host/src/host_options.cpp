#include "host_options.h"

#include <string_view>

#include "common/option_rules.h"
#include "common/parse_number.h"
#include "control_script.h"

namespace quorv::host {
namespace {

// The host's own message names the option; the parser's reason adds nothing a user of the tool needs.
template <class T>
std::expected<T, Error> number(OptionArgument argument) {
  auto value = parse_unsigned<T>(argument.value);
  if (!value) {
    return std::unexpected(
        Error("invalid value '" + std::string(argument.value) + "' for " + std::string(argument.name)));
  }
  return *value;
}

std::expected<void, Error> add_control(HostOptions& options, OptionArgument argument) {
  auto parsed = parse_control(argument.value);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  options.controls.push_back(*parsed);
  return {};
}

// The host's own options; any other "--name value" pair belongs to the helper.
constexpr OptionRule<HostOptions> kOptionRules[] = {
    {"--helper",
     [](HostOptions& o, OptionArgument a) -> std::expected<void, Error> {
       o.helper_path = a.value;
       return {};
     }},
    {"--frames",
     [](HostOptions& o, OptionArgument a) {
       return store_option(number<std::uint64_t>(a), o.stop_after_frames);
     }},
    {"--duration-ms",
     [](HostOptions& o, OptionArgument a) { return store_option(number<std::uint32_t>(a), o.duration_ms); }},
    {"--control", add_control},
    {"--control-after-frames",
     [](HostOptions& o, OptionArgument a) {
       return store_option(number<std::uint64_t>(a), o.control_after_frames);
     }},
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
