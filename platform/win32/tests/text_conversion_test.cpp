#include <platform/win32.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "win32_test_support.h"

namespace {

using winsim::testing::WideString;
using winsim::testing::WideStringView;

using namespace std::string_view_literals;

// One call; `length` is passed as given (-1: NUL-terminated), `room` is the output size (0: size query).
struct ToWideCase {
  const char* name;
  std::string_view input;
  int length;
  DWORD flags;
  int room;
  int result;
  WideStringView output;                // what the first `result` units hold
  DWORD error;                          // GetLastError when the result is 0
  const char* stand_in_only = nullptr;  // why, for a documented rule that Wine does not keep
};

void PrintTo(const ToWideCase& c, std::ostream* out) {
  *out << c.name;
}

class MultiByteToWide : public ::testing::TestWithParam<ToWideCase> {};

TEST_P(MultiByteToWide, ConvertsOrReportsWhy) {
  const auto& c = GetParam();
  if (c.stand_in_only != nullptr) QUORV_STAND_IN_ONLY(c.stand_in_only);
  WideString buffer(static_cast<std::size_t>(c.room > 0 ? c.room : 0), WCHAR{'#'});
  SetLastError(ERROR_SUCCESS);
  const int result = MultiByteToWideChar(CP_UTF8, c.flags, c.input.data(), c.length,
                                         c.room > 0 ? buffer.data() : nullptr, c.room);
  EXPECT_EQ(result, c.result);
  if (result == 0) {
    EXPECT_EQ(GetLastError(), c.error);
  } else if (c.room > 0) {
    EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(result)), c.output);
  }
}

constexpr DWORD kStrict = MB_ERR_INVALID_CHARS;
constexpr const char* kMixed = "h\xC3\xA9llo \xF0\x9F\x98\x80";  // 11 bytes, 8 UTF-16 units
// 0xFF never appears in UTF-8.
constexpr const char* kInvalidByte =
    "a\xFF"
    "b";

INSTANTIATE_TEST_SUITE_P(
    Cases, MultiByteToWide,
    ::testing::Values(
        ToWideCase{"SizeQuery", kMixed, 11, kStrict, 0, 8, {}, 0},
        ToWideCase{"ExactRoom", kMixed, 11, kStrict, 8, 8, TEXT("h\u00E9llo \U0001F600"), 0},
        ToWideCase{"OneUnitShort",
                   kMixed,
                   11,
                   kStrict,
                   7,
                   0,
                   {},
                   ERROR_INSUFFICIENT_BUFFER,
                   "Wine writes what fits, splitting a surrogate pair"},
        // -1 counts and converts the terminator too.
        ToWideCase{"TerminatedSizeQuery", "ab", -1, kStrict, 0, 3, {}, 0},
        ToWideCase{"TerminatedConverted", "ab", -1, kStrict, 3, 3, TEXT("ab\0"sv), 0},
        ToWideCase{"TerminatorNeedsRoom", "ab", -1, kStrict, 2, 0, {}, ERROR_INSUFFICIENT_BUFFER},
        // An explicit length runs past a NUL.
        ToWideCase{"EmbeddedNul", "a\0b"sv, 3, kStrict, 3, 3, TEXT("a\0b"sv), 0},
        ToWideCase{
            "StrictInvalidSizeQuery", kInvalidByte, 3, kStrict, 0, 0, {}, ERROR_NO_UNICODE_TRANSLATION},
        ToWideCase{"StrictInvalid", kInvalidByte, 3, kStrict, 8, 0, {}, ERROR_NO_UNICODE_TRANSLATION},
        ToWideCase{
            "StrictTruncatedSequence", "a\xE2\x82", 3, kStrict, 8, 0, {}, ERROR_NO_UNICODE_TRANSLATION},
        ToWideCase{"LenientInvalidIsReplaced", kInvalidByte, 3, 0, 8, 3, TEXT("a\uFFFDb"), 0},
        ToWideCase{"EmptyInput", "", 0, kStrict, 8, 0, {}, ERROR_INVALID_PARAMETER},
        ToWideCase{"NegativeRoom", "ab", 2, kStrict, -1, 0, {}, ERROR_INVALID_PARAMETER}),
    [](const auto& test) { return std::string(test.param.name); });

struct ToNarrowCase {
  const char* name;
  WideStringView input;
  int length;
  DWORD flags;
  int room;
  int result;
  std::string_view output;
  DWORD error;
};

void PrintTo(const ToNarrowCase& c, std::ostream* out) {
  *out << c.name;
}

class WideToMultiByte : public ::testing::TestWithParam<ToNarrowCase> {};

TEST_P(WideToMultiByte, ConvertsOrReportsWhy) {
  const auto& c = GetParam();
  std::string buffer(static_cast<std::size_t>(c.room > 0 ? c.room : 0), '#');
  SetLastError(ERROR_SUCCESS);
  const int result = WideCharToMultiByte(CP_UTF8, c.flags, c.input.data(), c.length,
                                         c.room > 0 ? buffer.data() : nullptr, c.room, nullptr, nullptr);
  EXPECT_EQ(result, c.result);
  if (result == 0) {
    EXPECT_EQ(GetLastError(), c.error);
  } else if (c.room > 0) {
    EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(result)), c.output);
  }
}

constexpr DWORD kStrictWide = WC_ERR_INVALID_CHARS;
constexpr const WCHAR* kMixedWide = TEXT("h\u00E9llo \U0001F600");  // 8 units, 11 UTF-8 bytes

INSTANTIATE_TEST_SUITE_P(
    Cases, WideToMultiByte,
    ::testing::Values(
        ToNarrowCase{"SizeQuery", kMixedWide, 8, kStrictWide, 0, 11, {}, 0},
        ToNarrowCase{"ExactRoom", kMixedWide, 8, kStrictWide, 11, 11, "h\xC3\xA9llo \xF0\x9F\x98\x80", 0},
        ToNarrowCase{"OneByteShort", kMixedWide, 8, kStrictWide, 10, 0, {}, ERROR_INSUFFICIENT_BUFFER},
        ToNarrowCase{"TerminatedSizeQuery", TEXT("ab"), -1, kStrictWide, 0, 3, {}, 0},
        ToNarrowCase{"TerminatedConverted", TEXT("ab"), -1, kStrictWide, 3, 3, "ab\0"sv, 0},
        ToNarrowCase{"StrictLoneHighSurrogate",
                     TEXT("a\xD83D"),
                     2,
                     kStrictWide,
                     8,
                     0,
                     {},
                     ERROR_NO_UNICODE_TRANSLATION},
        ToNarrowCase{"StrictLoneLowSurrogate",
                     TEXT("\xDE00z"),
                     2,
                     kStrictWide,
                     0,
                     0,
                     {},
                     ERROR_NO_UNICODE_TRANSLATION},
        ToNarrowCase{"LenientLoneSurrogateIsReplaced", TEXT("a\xD83D"), 2, 0, 8, 4, "a\xEF\xBF\xBD", 0},
        ToNarrowCase{"EmptyInput", TEXT(""), 0, kStrictWide, 8, 0, {}, ERROR_INVALID_PARAMETER}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(WideCharToMultiByte, DefaultCharacterArgumentsAreRefusedForUtf8) {
  QUORV_STAND_IN_ONLY("Wine ignores the default character arguments for UTF-8");
  char buffer[8];
  BOOL used_default = FALSE;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, TEXT("ab"), 2, buffer, sizeof buffer, "?", nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, TEXT("ab"), 2, buffer, sizeof buffer, nullptr, &used_default), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
