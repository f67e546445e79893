#pragma once

// `quorv-host gamepad`: the host service's side of the gamepad bus driver.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace quorv::host {

inline constexpr const char* kGamepadUsage =
    "usage: quorv-host gamepad [--pads N] [--script FILE | --pattern] [--duration MS] [--demo]\n"
    "\n"
    "Finds the gamepad bus through its device interface, plugs in N pads (one handle each), feeds them\n"
    "reports and polls their state, printing every player LED and rumble change it reads back, then\n"
    "unplugs them by closing their handles. Lines on stdout:\n"
    "  bus PATH | pad N plugged in | pad N report at MSms FIELDS | pad N led SLOT |\n"
    "  pad N rumble large L small S | pad N unplugged | sent R reports to N pads\n"
    "Each failing call is printed on stderr with its Win32 error. Exit status 0, or 2 when the host could\n"
    "not run.\n"
    "\n"
    "  --pads N        pads to plug in, 1 to 4 (default 1)\n"
    "  --script FILE   reports from FILE, one a line: at MSms pad N [buttons B] [lt N] [rt N] [lx N]\n"
    "                  [ly N] [rx N] [ry N] (buttons 0 to 0xFFFF, triggers 0 to 255, sticks -32768 to\n"
    "                  32767; '#' starts a comment line)\n"
    "  --pattern       a generated report every 50 ms for each pad\n"
    "  --duration MS   unplug MS milliseconds after the pads were plugged in (default 2000)\n"
    "  --demo          the round trip with the class driver: waits until each pad's LED is lit, then\n"
    "                  sends the pattern (or the script) for --duration (default 500)\n"
    "  --help          show this text\n";

inline constexpr const char* kGamepadUsageHint = "run 'quorv-host gamepad --help' for the options\n";

struct GamepadOptions {
  bool show_help = false;
  unsigned pads = 1;
  std::optional<std::string> script_path;
  bool pattern = false;
  std::optional<std::uint64_t> duration_ms;
  bool demo = false;

  std::uint64_t duration() const { return duration_ms.value_or(demo ? 500 : 2000); }
};

// The arguments after the word "gamepad".
std::expected<GamepadOptions, Error> parse_gamepad_options(const std::vector<std::string>& arguments);

}  // namespace quorv::host
