#include "script_lines.h"

#include <charconv>
#include <limits>
#include <string>

namespace quorv::host {

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) return words;
    const std::size_t end = line.find_first_of(" \t\r", at);
    words.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return words;
    at = end;
  }
}

std::optional<std::int64_t> integer_word(std::string_view word, std::int64_t low, std::int64_t high) {
  int base = 10;
  const bool negative = word.starts_with('-');
  std::string_view digits = negative ? word.substr(1) : word;
  if (!negative && (digits.starts_with("0x") || digits.starts_with("0X"))) {
    base = 16;
    digits.remove_prefix(2);
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  const auto value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::expected<std::uint64_t, std::string> milliseconds_word(std::string_view word) {
  const auto at = word.ends_with("ms") ? integer_word(word.substr(0, word.size() - 2), 0,
                                                      std::numeric_limits<std::int64_t>::max())
                                       : std::nullopt;
  if (!at)
    return std::unexpected("invalid time '" + std::string(word) + "' (expected milliseconds like 100ms)");
  return static_cast<std::uint64_t>(*at);
}

std::expected<void, std::string> check_time_order(std::uint64_t at_ms, std::uint64_t previous_ms) {
  if (at_ms >= previous_ms) return {};
  return std::unexpected(std::to_string(at_ms) + "ms comes before the " + std::to_string(previous_ms) +
                         "ms of an earlier line");
}

}  // namespace quorv::host
