/*
 * Parses unsigned decimal text digit by digit, checking each step against the caller's maximum.
 */
#include "common/parse_number.h"

#include <algorithm>

namespace quorv {

std::expected<std::uint64_t, Error> parse_unsigned_at_most(std::string_view text, std::uint64_t max,
                                                           PlusSign plus) {
  if (text.empty()) return std::unexpected(Error("cannot parse integer from empty string"));
  std::string_view digits = text;
  if (plus == PlusSign::Accepted && digits.front() == '+') digits.remove_prefix(1);
  // A lone "+" leaves no digits and fails here.
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::unexpected(Error("invalid digit found in string"));
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The check runs before multiplying, so the value never wraps. With max 255 and value 25,
    // digit 6 gives (255-6)/10 = 24, which is too large; digit 5 gives 25, which is allowed and
    // reaches 255.
    if (value > (max - digit) / 10) return std::unexpected(Error("number too large to fit in target type"));
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace quorv
