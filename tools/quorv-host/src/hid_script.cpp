/*
 * Turns a script's lines into HidInputEvent values in the order given. for_each_line supplies each
 * line's words, and a line is "at", a time read by milliseconds_word, then hex bytes. Each time is
 * checked by check_time_order against the previous event.
 */
#include "hid_script.h"

#include <string>

#include "hid_bytes.h"
#include "script_lines.h"

namespace quorv::host {

std::expected<std::vector<HidInputEvent>, Error> parse_hid_script(std::string_view text) {
  std::vector<HidInputEvent> events;
  auto parsed = for_each_line(
      text, [&](const std::vector<std::string_view>& words) -> std::expected<void, std::string> {
        // Three words at least, so every report has at least one byte.
        if (words.size() < 3 || words[0] != "at") return std::unexpected("expected 'at MSms BYTES'");
        const auto at = milliseconds_word(words[1]);
        if (!at) return std::unexpected(at.error());
        auto report = parse_hex_words({words.begin() + 2, words.end()});
        if (!report) return std::unexpected(report.error());
        if (!events.empty()) {
          // The first event has nothing to be ordered against.
          if (auto ordered = check_time_order(*at, events.back().at_ms); !ordered) return ordered;
        }
        events.push_back({*at, std::move(*report)});
        return {};
      });
  if (!parsed) return std::unexpected(Error(parsed.error()));
  return events;
}

}  // namespace quorv::host
