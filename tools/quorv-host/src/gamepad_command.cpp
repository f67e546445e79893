#include "gamepad_command.h"

#include <cstdio>
#include <string_view>

#include "gamepad_options.h"
#include "gamepad_script.h"
#include "gamepad_session.h"
#include "input_file.h"

namespace quorv::host {
namespace {

// As for the other modes: the host could not run.
constexpr int kGamepadFailed = 2;

std::expected<std::vector<GamepadEvent>, Error> events_for(const GamepadOptions& options) {
  if (!options.script_path) {
    // The demo sends the pattern unless given a script.
    if (options.pattern || options.demo) return gamepad_pattern(options.pads, options.duration());
    return std::vector<GamepadEvent>{};
  }
  auto bytes = read_whole_file(*options.script_path);
  if (!bytes) return std::unexpected(bytes.error());
  auto events =
      parse_gamepad_script(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!events) return std::unexpected(events.error().context(*options.script_path));
  for (const GamepadEvent& event : *events) {
    if (event.pad > options.pads) {
      return std::unexpected(Error(*options.script_path + ": a report for pad " + std::to_string(event.pad) +
                                   ", but --pads is " + std::to_string(options.pads)));
    }
  }
  return events;
}

}  // namespace

int run_gamepad_command(const std::vector<std::string>& arguments) {
  auto options = parse_gamepad_options(arguments);
  if (!options) {
    std::fprintf(stderr, "quorv-host gamepad: %s\n%s", options.error().chain().c_str(), kGamepadUsageHint);
    return kGamepadFailed;
  }
  if (options->show_help) {
    std::fputs(kGamepadUsage, stdout);
    return 0;
  }
  auto events = events_for(*options);
  if (!events) {
    std::fprintf(stderr, "quorv-host gamepad: %s\n", events.error().chain().c_str());
    return kGamepadFailed;
  }
  if (auto ran = run_gamepad_session(*options, *events, stdout, stderr); !ran) {
    std::fflush(stdout);
    std::fprintf(stderr, "quorv-host gamepad: %s\n", ran.error().chain().c_str());
    return kGamepadFailed;
  }
  return 0;
}

}  // namespace quorv::host
