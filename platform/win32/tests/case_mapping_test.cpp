#include <platform/win32.h>

#include <gtest/gtest.h>

#include <ostream>

#include "win32_test_support.h"

namespace {

using winsim::testing::WideString;
using winsim::testing::WideStringView;

// One LCMapStringEx call in the invariant locale; `length` is passed as given (-1: NUL-terminated) and
// `room` is the output size (0: size query).
struct LowerCase {
  const char* name;
  WideStringView input;
  int length;
  DWORD flags;
  int room;
  int result;
  WideStringView output;  // what the first `result` units hold
  DWORD error;            // GetLastError when the result is 0
};

void PrintTo(const LowerCase& c, std::ostream* out) {
  *out << c.name;
}

class InvariantLowerCase : public ::testing::TestWithParam<LowerCase> {};

TEST_P(InvariantLowerCase, MapsOrReportsWhy) {
  const auto& c = GetParam();
  WideString buffer(static_cast<std::size_t>(c.room > 0 ? c.room : 0) + 1, WCHAR{'#'});
  SetLastError(ERROR_SUCCESS);
  const int result = LCMapStringEx(LOCALE_NAME_INVARIANT, c.flags, c.input.data(), c.length,
                                   c.room > 0 ? buffer.data() : nullptr, c.room, nullptr, nullptr, 0);
  EXPECT_EQ(result, c.result);
  if (result == 0) {
    EXPECT_EQ(GetLastError(), c.error);
  } else if (c.room > 0) {
    EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(result)), c.output);
    EXPECT_EQ(buffer[static_cast<std::size_t>(c.room)], WCHAR{'#'}) << "nothing written past the buffer";
  }
}

constexpr DWORD kLower = LCMAP_LOWERCASE;
// LCMAP_UPPERCASE together with LCMAP_LOWERCASE: one mapping cannot do both.
constexpr DWORD kBothCases = LCMAP_LOWERCASE | 0x00000200;

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, InvariantLowerCase,
    ::testing::Values(
        LowerCase{"Ascii", TEXT("Hello, World 42"), 15, kLower, 15, 15, TEXT("hello, world 42"), 0},
        LowerCase{"Latin", TEXT("\u00C9COLE \u00C0 \u0178"), 9, kLower, 9, 9,
                  TEXT("\u00E9cole \u00E0 \u00FF"), 0},
        LowerCase{"Greek", TEXT("\u0391\u0398\u0397\u039D\u0391 \u0386"), 7, kLower, 7, 7,
                  TEXT("\u03B1\u03B8\u03B7\u03BD\u03B1 \u03AC"), 0},
        LowerCase{"Cyrillic", TEXT("\u041C\u041E\u0421\u041A\u0412\u0410 \u0401"), 8, kLower, 8, 8,
                  TEXT("\u043C\u043E\u0441\u043A\u0432\u0430 \u0451"), 0},
        LowerCase{"AlreadyLower", TEXT("\u00E9t\u00E9"), 3, kLower, 3, 3, TEXT("\u00E9t\u00E9"), 0},
        LowerCase{"SizeQuery", TEXT("ABC"), 3, kLower, 0, 3, {}, 0},
        // -1 maps and counts the terminator too.
        LowerCase{"Terminated", TEXT("AB"), -1, kLower, 3, 3, TEXT("ab\0"sv), 0},
        LowerCase{"TerminatedSizeQuery", TEXT("AB"), -1, kLower, 0, 3, {}, 0},
        LowerCase{"OneUnitShort", TEXT("ABC"), 3, kLower, 2, 0, {}, ERROR_INSUFFICIENT_BUFFER},
        LowerCase{"EmptyInput", TEXT("A"), 0, kLower, 4, 0, {}, ERROR_INVALID_PARAMETER},
        LowerCase{"BothCases", TEXT("A"), 1, kBothCases, 4, 0, {}, ERROR_INVALID_FLAGS}));

}  // namespace
