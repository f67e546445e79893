#include "gamepad_script.h"

#include <cstdio>
#include <optional>

#include "script_lines.h"

namespace quorv::host {
namespace {

struct Field {
  std::string_view name;
  std::int64_t low;
  std::int64_t high;
};

constexpr Field kFields[] = {{"buttons", 0, 0xFFFF}, {"lt", 0, 0xFF},       {"rt", 0, 0xFF},
                             {"lx", -32768, 32767},  {"ly", -32768, 32767}, {"rx", -32768, 32767},
                             {"ry", -32768, 32767}};

void store(GamepadReport& report, std::size_t field, std::int64_t value) {
  switch (field) {
    case 0:
      report.buttons = static_cast<std::uint16_t>(value);
      break;
    case 1:
      report.left_trigger = static_cast<std::uint8_t>(value);
      break;
    case 2:
      report.right_trigger = static_cast<std::uint8_t>(value);
      break;
    case 3:
      report.left_x = static_cast<std::int16_t>(value);
      break;
    case 4:
      report.left_y = static_cast<std::int16_t>(value);
      break;
    case 5:
      report.right_x = static_cast<std::int16_t>(value);
      break;
    default:
      report.right_y = static_cast<std::int16_t>(value);
      break;
  }
}

std::expected<GamepadEvent, std::string> parse_line(const std::vector<std::string_view>& words) {
  constexpr const char* kShape =
      "expected 'at MSms pad N [buttons B] [lt N] [rt N] [lx N] [ly N] [rx N] [ry N]'";
  if (words.size() < 4 || words[0] != "at" || words[2] != "pad") return std::unexpected(kShape);
  GamepadEvent event;
  const auto at = milliseconds_word(words[1]);
  if (!at) return std::unexpected(at.error());
  event.at_ms = *at;
  const auto pad = integer_word(words[3], 1, kMaxGamepads);
  if (!pad) return std::unexpected("invalid pad '" + std::string(words[3]) + "' (expected 1 to 4)");
  event.pad = static_cast<unsigned>(*pad);
  if (words.size() % 2 != 0) return std::unexpected("'" + std::string(words.back()) + "' has no value");
  bool seen[std::size(kFields)] = {};
  for (std::size_t i = 4; i < words.size(); i += 2) {
    std::size_t field = 0;
    while (field < std::size(kFields) && kFields[field].name != words[i]) ++field;
    if (field == std::size(kFields))
      return std::unexpected("unknown field '" + std::string(words[i]) +
                             "' (expected buttons, lt, rt, lx, ly, rx or ry)");
    if (seen[field]) return std::unexpected("'" + std::string(words[i]) + "' given twice");
    seen[field] = true;
    const auto value = integer_word(words[i + 1], kFields[field].low, kFields[field].high);
    if (!value) {
      return std::unexpected("invalid " + std::string(words[i]) + " '" + std::string(words[i + 1]) + "' (" +
                             std::to_string(kFields[field].low) + " to " +
                             std::to_string(kFields[field].high) + ")");
    }
    store(event.report, field, *value);
  }
  return event;
}

}  // namespace

std::expected<std::vector<GamepadEvent>, Error> parse_gamepad_script(std::string_view text) {
  std::vector<GamepadEvent> events;
  auto parsed = for_each_line(
      text, [&](const std::vector<std::string_view>& words) -> std::expected<void, std::string> {
        auto event = parse_line(words);
        if (!event) return std::unexpected(event.error());
        if (!events.empty()) {
          if (auto ordered = check_time_order(event->at_ms, events.back().at_ms); !ordered) return ordered;
        }
        events.push_back(*event);
        return {};
      });
  if (!parsed) return std::unexpected(Error(parsed.error()));
  return events;
}

std::vector<GamepadEvent> gamepad_pattern(unsigned pads, std::uint64_t duration_ms) {
  constexpr std::uint64_t kStepMs = 50;
  std::vector<GamepadEvent> events;
  for (std::uint64_t step = 0; step * kStepMs < duration_ms; ++step) {
    for (unsigned pad = 1; pad <= pads; ++pad) {
      const std::uint64_t phase = step + pad - 1;
      // A sweep from -32768 to 32767 in 16 steps.
      const auto sweep = static_cast<std::int16_t>(static_cast<std::int64_t>(phase % 16) * 4369 - 32768);
      GamepadReport report;
      report.buttons = static_cast<std::uint16_t>(1u << (phase % 16));
      report.left_trigger = static_cast<std::uint8_t>((phase * 17) % 256);
      report.right_trigger = static_cast<std::uint8_t>(255 - (phase * 17) % 256);
      report.left_x = sweep;
      report.left_y = static_cast<std::int16_t>(-1 - sweep);
      report.right_x = static_cast<std::int16_t>(-1 - sweep);
      report.right_y = sweep;
      events.push_back(GamepadEvent{step * kStepMs, pad, report});
    }
  }
  return events;
}

std::string describe_report(const GamepadReport& report) {
  char text[128];
  std::snprintf(text, sizeof(text), "buttons 0x%04X lt %u rt %u lx %d ly %d rx %d ry %d", report.buttons,
                report.left_trigger, report.right_trigger, report.left_x, report.left_y, report.right_x,
                report.right_y);
  return text;
}

}  // namespace quorv::host
