#include "gamepad_options.h"

#include <algorithm>

#include "common/option_rules.h"
#include "gamepad_script.h"

namespace quorv::host {
namespace {

std::expected<void, Error> store_pads(GamepadOptions& options, OptionArgument argument) {
  auto pads = option_number<unsigned>(argument);
  if (!pads || *pads < 1 || *pads > kMaxGamepads)
    return std::unexpected(Error("invalid value '" + std::string(argument.value) + "' for --pads (1 to 4)"));
  options.pads = *pads;
  return {};
}

constexpr OptionRule<GamepadOptions> kOptionRules[] = {
    {"--pads", store_pads},
    {"--script", store_text_option<&GamepadOptions::script_path>},
    {"--pattern", set_switch_option<&GamepadOptions::pattern>, false},
    {"--duration", store_number_option<&GamepadOptions::duration_ms>},
    {"--demo", set_switch_option<&GamepadOptions::demo>, false},
};

}  // namespace

std::expected<GamepadOptions, Error> parse_gamepad_options(const std::vector<std::string>& arguments) {
  GamepadOptions options;
  if (std::ranges::find(arguments, "--help") != arguments.end()) {
    options.show_help = true;
    return options;
  }
  if (auto applied = apply_option_rules<GamepadOptions>(kOptionRules, arguments, options); !applied)
    return std::unexpected(std::move(applied.error()));
  if (options.script_path && options.pattern)
    return std::unexpected(Error("--script and --pattern are two sources of reports, give one"));
  return options;
}

}  // namespace quorv::host
