#include "common/parse_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace quorv {
namespace {

constexpr const char* kEmpty = "cannot parse integer from empty string";
constexpr const char* kInvalidDigit = "invalid digit found in string";
constexpr const char* kTooLarge = "number too large to fit in target type";

enum class Width { U8, U32, U64 };

struct NumberCase {
  const char* name;
  Width width;
  std::string_view text;
  PlusSign plus;
  std::uint64_t value;  // when `message` is null
  const char* message;  // null: the text parses
};

void PrintTo(const NumberCase& c, std::ostream* out) {
  *out << c.name;
}

template <class T>
std::expected<std::uint64_t, Error> widened(std::string_view text, PlusSign plus) {
  auto value = parse_unsigned<T>(text, plus);
  if (!value) return std::unexpected(value.error());
  return *value;
}

std::expected<std::uint64_t, Error> parse_as(Width width, std::string_view text, PlusSign plus) {
  switch (width) {
    case Width::U8:
      return widened<std::uint8_t>(text, plus);
    case Width::U32:
      return widened<std::uint32_t>(text, plus);
    case Width::U64:
      return widened<std::uint64_t>(text, plus);
  }
  return std::unexpected(Error("unknown width"));
}

class ParseUnsigned : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseUnsigned, AcceptsDecimalDigitsWithinTheTypeAndNamesWhatIsWrongOtherwise) {
  const NumberCase& c = GetParam();
  const auto parsed = parse_as(c.width, c.text, c.plus);
  if (c.message == nullptr) {
    ASSERT_TRUE(parsed.has_value()) << parsed.error().chain();
    EXPECT_EQ(*parsed, c.value);
  } else {
    ASSERT_FALSE(parsed.has_value()) << *parsed;
    EXPECT_EQ(parsed.error().chain(), c.message);
  }
}

constexpr auto kPlus = PlusSign::Accepted;
constexpr auto kNoPlus = PlusSign::Rejected;

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseUnsigned,
    ::testing::Values(
        NumberCase{"Zero", Width::U8, "0", kNoPlus, 0, nullptr},
        NumberCase{"LeadingZeros", Width::U8, "007", kNoPlus, 7, nullptr},
        // The last value of each width and the first one past it.
        NumberCase{"U8Max", Width::U8, "255", kNoPlus, 255, nullptr},
        NumberCase{"U8PastMax", Width::U8, "256", kNoPlus, 0, kTooLarge},
        NumberCase{"U32Max", Width::U32, "4294967295", kNoPlus, 4294967295u, nullptr},
        NumberCase{"U32PastMax", Width::U32, "4294967296", kNoPlus, 0, kTooLarge},
        NumberCase{"U64Max", Width::U64, "18446744073709551615", kNoPlus, 18446744073709551615u, nullptr},
        NumberCase{"U64PastMax", Width::U64, "18446744073709551616", kNoPlus, 0, kTooLarge},
        NumberCase{"FarPastMax", Width::U64, "999999999999999999999999", kNoPlus, 0, kTooLarge},
        NumberCase{"Empty", Width::U32, "", kPlus, 0, kEmpty},
        NumberCase{"PlusWhereAccepted", Width::U32, "+1280", kPlus, 1280, nullptr},
        NumberCase{"PlusWhereRejected", Width::U32, "+1280", kNoPlus, 0, kInvalidDigit},
        NumberCase{"LonePlus", Width::U32, "+", kPlus, 0, kInvalidDigit},
        NumberCase{"TwoPluses", Width::U32, "++1", kPlus, 0, kInvalidDigit},
        NumberCase{"Minus", Width::U64, "-1", kPlus, 0, kInvalidDigit},
        NumberCase{"LeadingSpace", Width::U32, " 4", kNoPlus, 0, kInvalidDigit},
        NumberCase{"TrailingSpace", Width::U32, "4 ", kNoPlus, 0, kInvalidDigit},
        NumberCase{"HexPrefix", Width::U64, "0x1F4", kNoPlus, 0, kInvalidDigit},
        NumberCase{"Exponent", Width::U32, "1e6", kNoPlus, 0, kInvalidDigit},
        // Every character is checked before the size, so a bad digit wins over a long number.
        NumberCase{"BadDigitAfterTooManyDigits", Width::U8, "99999x", kNoPlus, 0, kInvalidDigit}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv
