#include "hid_script.h"

#include <limits>
#include <string>

#include "hid_bytes.h"
#include "script_lines.h"

namespace quorv::host {

std::expected<std::vector<HidInputEvent>, Error> parse_hid_script(std::string_view text) {
  std::vector<HidInputEvent> events;
  auto parsed = for_each_line(
      text, [&](const std::vector<std::string_view>& words) -> std::expected<void, std::string> {
        if (words.size() < 3 || words[0] != "at") return std::unexpected("expected 'at MSms BYTES'");
        const std::string_view time = words[1];
        const auto at = time.ends_with("ms") ? integer_word(time.substr(0, time.size() - 2), 0,
                                                            std::numeric_limits<std::int64_t>::max())
                                             : std::nullopt;
        if (!at)
          return std::unexpected("invalid time '" + std::string(time) +
                                 "' (expected milliseconds like 100ms)");
        auto report = parse_hex_words({words.begin() + 2, words.end()});
        if (!report) return std::unexpected(report.error());
        const auto at_ms = static_cast<std::uint64_t>(*at);
        if (!events.empty() && at_ms < events.back().at_ms) {
          return std::unexpected(std::to_string(at_ms) + "ms comes before the " +
                                 std::to_string(events.back().at_ms) + "ms of an earlier line");
        }
        events.push_back({at_ms, std::move(*report)});
        return {};
      });
  if (!parsed) return std::unexpected(Error(parsed.error()));
  return events;
}

}  // namespace quorv::host
