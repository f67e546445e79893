#include "common/system_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace quorv {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

TEST(SystemError, Win32ErrorCarriesTheSystemTextAndCode) {
  const Error error = win32_error(ERROR_ACCESS_DENIED);
  EXPECT_EQ(error.text(), "Access is denied. (os error 5)");
  EXPECT_EQ(error.code(), (SystemCode{CodeKind::Win32, 5}));
}

TEST(SystemError, LastWin32ErrorReportsTheFailedCallsCode) {
  ASSERT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(last_win32_error().text(), "The handle is invalid. (os error 6)");
}

struct HResultCase {
  HRESULT hr;
  std::string expected;
};

void PrintTo(const HResultCase& c, std::ostream* out) {
  *out << c.expected;
}

class HResultErrorText : public ::testing::TestWithParam<HResultCase> {};

TEST_P(HResultErrorText, UsesTheSystemTextAndPrintsTheCodeInHex) {
  const Error error = hresult_error(GetParam().hr);
  EXPECT_EQ(error.text(), GetParam().expected);
  EXPECT_EQ(error.code(), (SystemCode{CodeKind::HResult, static_cast<std::uint32_t>(GetParam().hr)}));
}

INSTANTIATE_TEST_SUITE_P(Codes, HResultErrorText,
                         ::testing::Values(HResultCase{E_FAIL, "Unspecified error (0x80004005)"},
                                           HResultCase{E_NOINTERFACE,
                                                       "No such interface supported (0x80004002)"},
                                           // A Win32 code wrapped as an HRESULT keeps the Win32 text.
                                           HResultCase{HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE),
                                                       "The pipe has been ended. (0x8007006D)"}));

TEST(SystemError, HResultErrorWithOwnMessageKeepsTheCode) {
  const Error error = hresult_error(E_FAIL, "encoder refused the frame");
  EXPECT_EQ(error.text(), "encoder refused the frame (0x80004005)");
}

struct CheckedCall {
  const char* name;
  HRESULT hr;
  const char* chain;  // null: the call succeeded
};

void PrintTo(const CheckedCall& c, std::ostream* out) {
  *out << c.name;
}

class CheckHr : public ::testing::TestWithParam<CheckedCall> {};

TEST_P(CheckHr, NamesTheFailedCallAndKeepsItsCodeAsTheCause) {
  const CheckedCall& c = GetParam();
  const auto checked = check_hr(c.hr, "CreateTexture2D");
  if (c.chain == nullptr) {
    EXPECT_TRUE(checked.has_value()) << checked.error().chain();
    return;
  }
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().chain(), c.chain);
  EXPECT_EQ(checked.error().message(), "CreateTexture2D failed");
  EXPECT_EQ(checked.error().code(), std::nullopt) << "the outer link only names the call";
  EXPECT_EQ(checked.error().find_code(CodeKind::HResult),
            (SystemCode{CodeKind::HResult, static_cast<std::uint32_t>(c.hr)}));
}

INSTANTIATE_TEST_SUITE_P(
    Results, CheckHr,
    ::testing::Values(CheckedCall{"Ok", S_OK, nullptr},
                      // Success codes other than S_OK are successes too.
                      CheckedCall{"SuccessWithInformation", S_FALSE, nullptr},
                      CheckedCall{"Fail", E_FAIL, "CreateTexture2D failed: Unspecified error (0x80004005)"},
                      CheckedCall{"NoInterface", E_NOINTERFACE,
                                  "CreateTexture2D failed: No such interface supported (0x80004002)"},
                      CheckedCall{"Win32CodeAsHResult", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                                  "CreateTexture2D failed: Access is denied. (0x80070005)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SystemError, CheckWin32ReportsTheFailedCallsLastError) {
  const auto failed = check_win32(CloseHandle(nullptr), "CloseHandle");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().chain(), "CloseHandle failed: The handle is invalid. (os error 6)");
  EXPECT_TRUE(failed.error().has_code({CodeKind::Win32, ERROR_INVALID_HANDLE}));

  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(check_win32(TRUE, "CloseHandle").has_value()) << "a success ignores a stale last error";
}

TEST(SystemError, SystemMessageHasNoTrailingLineBreak) {
  EXPECT_EQ(system_message(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
  EXPECT_EQ(system_message(0xDEAD), "Unknown error 0x0000DEAD");
}

struct TextCase {
  const char* name;
  std::string_view utf8;
  std::u16string_view utf16;
};

void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

class TextRoundTrip : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextRoundTrip, ConvertsBothWays) {
  auto wide = to_wide(GetParam().utf8);
  ASSERT_TRUE(wide.has_value()) << wide.error().chain();
  EXPECT_EQ(*wide, GetParam().utf16);
  auto narrow = to_utf8(GetParam().utf16);
  ASSERT_TRUE(narrow.has_value()) << narrow.error().chain();
  EXPECT_EQ(*narrow, GetParam().utf8);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Texts, TextRoundTrip,
    ::testing::Values(TextCase{"Empty", ""sv, u""sv}, TextCase{"Ascii", "log.txt"sv, u"log.txt"sv},
                      TextCase{"TwoByte", "caf\xC3\xA9"sv, u"caf\u00E9"sv},
                      TextCase{"ThreeByte", "\xE2\x82\xAC"sv, u"\u20AC"sv},
                      // Outside the basic plane: one UTF-8 sequence becomes a surrogate pair.
                      TextCase{"SurrogatePair", "\xF0\x9F\x98\x80!"sv, u"\xD83D\xDE00!"sv},
                      // The length is the view's, not up to the first NUL.
                      TextCase{"EmbeddedNul", "a\0b"sv, u"a\0b"sv}),
    [](const auto& test) { return std::string(test.param.name); });

struct BadUtf8Case {
  const char* name;
  std::string_view utf8;
};

void PrintTo(const BadUtf8Case& c, std::ostream* out) {
  *out << c.name;
}

class InvalidUtf8 : public ::testing::TestWithParam<BadUtf8Case> {};

TEST_P(InvalidUtf8, IsAnErrorNotAReplacementCharacter) {
  auto wide = to_wide(GetParam().utf8);
  ASSERT_FALSE(wide.has_value());
  EXPECT_THAT(wide.error().chain(), HasSubstr("MultiByteToWideChar"));
  EXPECT_THAT(wide.error().chain(), EndsWith("(os error 1113)"));
}

INSTANTIATE_TEST_SUITE_P(Sequences, InvalidUtf8,
                         ::testing::Values(BadUtf8Case{"TruncatedAtEnd", "ab\xC3"sv},
                                           BadUtf8Case{"LoneContinuation", "\x80"sv},
                                           BadUtf8Case{"Overlong", "\xC0\xAF"sv},
                                           BadUtf8Case{"OverlongThreeByte", "\xE0\x80\xAF"sv},
                                           BadUtf8Case{"EncodedSurrogate", "\xED\xA0\x80"sv},
                                           BadUtf8Case{"AboveUnicode", "\xF4\x90\x80\x80"sv},
                                           BadUtf8Case{"InvalidByte", "ok\xFF"sv}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SystemError, UnpairedSurrogatesAreAnErrorInUtf16) {
  for (std::u16string_view bad : {u"\xD83D"sv, u"x\xDE00y"sv, u"\xDE00\xD83D"sv}) {
    auto narrow = to_utf8(bad);
    ASSERT_FALSE(narrow.has_value()) << *narrow;
    EXPECT_THAT(narrow.error().chain(), HasSubstr("WideCharToMultiByte"));
    EXPECT_THAT(narrow.error().chain(), EndsWith("(os error 1113)"));
  }
}

TEST(SystemError, AFixedFieldEndsAtItsFirstNulOrFillsItself) {
  const WCHAR short_name[8] = {u'\\', u'\\', u'.', u'\\', u'D', 0, u'X', u'Y'};
  EXPECT_EQ(field_to_utf8(short_name, 8), "\\\\.\\D");
  const WCHAR full[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(field_to_utf8(full, 3), "abc") << "no NUL: the whole field, nothing past it";
  EXPECT_EQ(field_to_utf8(full, 2), "ab");
}

}  // namespace
}  // namespace quorv
