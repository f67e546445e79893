#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <string_view>
#include <utility>

#include "common/error.h"

namespace quorv {

// Whether one "+" may stand before the digits.
enum class PlusSign { Rejected, Accepted };

// Unsigned decimal: digits only, after one "+" where accepted; no space, no "-", no base prefix. The
// three messages are the ones the host service matches on in the helper's report, so they never change:
// "cannot parse integer from empty string", "invalid digit found in string" (checked before the size) and
// "number too large to fit in target type".
std::expected<std::uint64_t, Error> parse_unsigned_at_most(std::string_view text, std::uint64_t max,
                                                           PlusSign plus);

template <std::unsigned_integral T>
std::expected<T, Error> parse_unsigned(std::string_view text, PlusSign plus = PlusSign::Rejected) {
  auto value = parse_unsigned_at_most(text, std::numeric_limits<T>::max(), plus);
  if (!value) return std::unexpected(std::move(value.error()));
  return static_cast<T>(*value);
}

}  // namespace quorv
