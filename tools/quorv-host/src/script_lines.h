#pragma once

// The line-by-line text files the tool reads (scripts, rules): words split at blanks, '#' comment lines,
// errors that name the line.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::host {

// The words of a line, split at spaces, tabs and a carriage return.
std::vector<std::string_view> words_of(std::string_view line);

// A whole word as an integer within [low, high]; "0x" selects hexadecimal.
std::optional<std::int64_t> integer_word(std::string_view word, std::int64_t low, std::int64_t high);

// "100ms" as milliseconds; the error says what was expected.
std::expected<std::uint64_t, std::string> milliseconds_word(std::string_view word);

// Scripts go forward in time: an event at `at_ms` after one at `previous_ms` is refused.
std::expected<void, std::string> check_time_order(std::uint64_t at_ms, std::uint64_t previous_ms);

// Calls `each(words)` for every line of a text file that is neither empty nor a '#' comment,
// numbered from 1; stops at the first error `each` returns, prefixed "line N: ".
template <class Each>
std::expected<void, std::string> for_each_line(std::string_view text, Each each) {
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const auto words = words_of(line);
    if (words.empty() || words.front().starts_with('#')) continue;
    if (auto done = each(words); !done)
      return std::unexpected("line " + std::to_string(number) + ": " + done.error());
  }
  return {};
}

}  // namespace quorv::host
