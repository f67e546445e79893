#include "common/error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct CodeCase {
  SystemCode code;
  std::string expected;
};

void PrintTo(const CodeCase& c, std::ostream* out) {
  *out << c.expected;
}

class ErrorCodeText : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ErrorCodeText, PrintsCodeAfterMessageInItsKindsNotation) {
  const Error error("open failed", GetParam().code);
  EXPECT_EQ(error.text(), GetParam().expected);
  EXPECT_EQ(error.chain(), GetParam().expected);
  EXPECT_EQ(error.message(), "open failed");
  EXPECT_EQ(error.code(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorCodeText,
    ::testing::Values(CodeCase{{CodeKind::Win32, 5}, "open failed (os error 5)"},
                      CodeCase{{CodeKind::Win32, 4294967295u}, "open failed (os error 4294967295)"},
                      CodeCase{{CodeKind::HResult, 0x80004005u}, "open failed (0x80004005)"},
                      // Hexadecimal codes are always eight digits wide, so small ones are zero-padded.
                      CodeCase{{CodeKind::HResult, 0x1u}, "open failed (0x00000001)"},
                      CodeCase{{CodeKind::NtStatus, 0xC0000005u}, "open failed (0xC0000005)"}));

TEST(Error, WithoutCodeOrCausesIsJustTheMessage) {
  const Error error("missing --frame-write-handle");
  EXPECT_EQ(error.text(), "missing --frame-write-handle");
  EXPECT_EQ(error.chain(), "missing --frame-write-handle");
  EXPECT_FALSE(error.code().has_value());
  EXPECT_THAT(error.cause_texts(), IsEmpty());
}

TEST(Error, ContextMakesTheWrappedErrorTheFirstCause) {
  const Error error = Error("The pipe has been ended.", SystemCode{CodeKind::Win32, 109})
                          .context("reading control")
                          .context("recorder");

  EXPECT_EQ(error.message(), "recorder");
  EXPECT_EQ(error.text(), "recorder");
  // The outer link has no code of its own; the inner code must not leak outwards.
  EXPECT_FALSE(error.code().has_value());
  EXPECT_THAT(error.cause_texts(), ElementsAre("reading control", "The pipe has been ended. (os error 109)"));
  EXPECT_EQ(error.chain(), "recorder: reading control: The pipe has been ended. (os error 109)");
}

TEST(Error, ContextOnANamedErrorLeavesItUnchanged) {
  const Error inner("inner", SystemCode{CodeKind::HResult, 0x80004001u});
  const Error outer = inner.context("outer");

  EXPECT_EQ(inner.chain(), "inner (0x80004001)");
  EXPECT_THAT(inner.cause_texts(), IsEmpty());
  EXPECT_EQ(outer.chain(), "outer: inner (0x80004001)");
}

}  // namespace
}  // namespace quorv
