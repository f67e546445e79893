#pragma once

// What the gamepad command feeds its pads: timed reports, written in a small text script or generated.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace quorv::host {

// The XInput gamepad state a pad reports.
struct GamepadReport {
  std::uint16_t buttons = 0;
  std::uint8_t left_trigger = 0;
  std::uint8_t right_trigger = 0;
  std::int16_t left_x = 0;
  std::int16_t left_y = 0;
  std::int16_t right_x = 0;
  std::int16_t right_y = 0;
  friend bool operator==(const GamepadReport&, const GamepadReport&) = default;
};

inline constexpr unsigned kMaxGamepads = 4;

struct GamepadEvent {
  std::uint64_t at_ms = 0;  // after the pads were plugged in
  unsigned pad = 1;         // 1 to kMaxGamepads
  GamepadReport report;
  friend bool operator==(const GamepadEvent&, const GamepadEvent&) = default;
};

// One report a line, in time order:
//   at 100ms pad 1 buttons 0x1000 lt 0 rt 255 lx -32768 ly 0 rx 0 ry 32767
// Fields after the pad are optional (0 when left out), each at most once; buttons are decimal or 0x hex.
// Empty lines and lines starting with '#' are skipped. An error names the line by its number.
std::expected<std::vector<GamepadEvent>, Error> parse_gamepad_script(std::string_view text);

// A report every 50 ms for each pad until the duration: one button after the other, triggers ramping up,
// sticks sweeping their whole range, each pad a step apart.
std::vector<GamepadEvent> gamepad_pattern(unsigned pads, std::uint64_t duration_ms);

// "buttons 0x1000 lt 0 rt 255 lx -32768 ly 0 rx 0 ry 32767", as the script writes it.
std::string describe_report(const GamepadReport& report);

}  // namespace quorv::host
