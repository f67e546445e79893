/*
 * Pins down how Error is rendered and how its codes are found. Win32 codes are written as unsigned
 * decimals, and HResult and NtStatus codes as 0x and eight hex digits. context makes the new
 * message the outer link and the wrapped error its first cause, and chain joins the links with ":
 * ". find_code and has_code search every link and match kind and value together.
 */
#include "common/error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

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
  // With a single coded link, text and chain agree and include the code, while message leaves the
  // code out.
  const Error error("open failed", GetParam().code);
  EXPECT_EQ(error.text(), GetParam().expected);
  EXPECT_EQ(error.chain(), GetParam().expected);
  EXPECT_EQ(error.message(), "open failed");
  EXPECT_EQ(error.code(), GetParam().code);
}

// 4294967295 prints as an unsigned decimal rather than as -1, and hex codes use uppercase digits,
// as in 0xC0000005.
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
  // code() is empty, not zero, when no code was given.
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
  // Causes run from the nearest link to the innermost, each rendered with its own code.
  EXPECT_THAT(error.cause_texts(), ElementsAre("reading control", "The pipe has been ended. (os error 109)"));
  EXPECT_EQ(error.chain(), "recorder: reading control: The pipe has been ended. (os error 109)");
}

TEST(Error, ContextOnANamedErrorLeavesItUnchanged) {
  const Error inner("inner", SystemCode{CodeKind::HResult, 0x80004001u});
  // context on a const error builds a new outer error and leaves inner as it was, as the checks
  // below show.
  const Error outer = inner.context("outer");

  EXPECT_EQ(inner.chain(), "inner (0x80004001)");
  EXPECT_THAT(inner.cause_texts(), IsEmpty());
  EXPECT_EQ(outer.chain(), "outer: inner (0x80004001)");
}

// Codes as the platform defines them, spelled out so that this test needs no Direct3D header.
constexpr SystemCode kDeviceRemoved{CodeKind::HResult, 0x887A0005u};
constexpr SystemCode kDeviceHung{CodeKind::HResult, 0x887A0006u};
constexpr SystemCode kBrokenPipe{CodeKind::Win32, 109};

struct ChainCase {
  const char* name;
  Error error;
  std::optional<SystemCode> hresult;   // what find_code(HResult) answers
  std::optional<SystemCode> win32;     // what find_code(Win32) answers
  std::vector<SystemCode> not_inside;  // codes has_code must deny
};

void PrintTo(const ChainCase& c, std::ostream* out) {
  *out << c.name;
}

class ErrorChainCode : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ErrorChainCode, IsFoundThroughEveryLinkOfContext) {
  const ChainCase& c = GetParam();
  EXPECT_EQ(c.error.find_code(CodeKind::HResult), c.hresult);
  EXPECT_EQ(c.error.find_code(CodeKind::Win32), c.win32);
  EXPECT_EQ(c.error.find_code(CodeKind::NtStatus), std::nullopt);
  // Any code a lookup finds must also be confirmed by has_code, which ties the two queries
  // together.
  for (const auto& found : {c.hresult, c.win32}) {
    if (found) {
      EXPECT_TRUE(c.error.has_code(*found));
    }
  }
  for (const SystemCode& absent : c.not_inside) {
    // Streams the value so that a failure names which code was wrongly reported as present.
    EXPECT_FALSE(c.error.has_code(absent)) << absent.value;
  }
}

// NoCodeAnywhere has no coded link, so every lookup answers nullopt. CodeOnTheOnlyLink denies
// HResult 109, which shares the broken pipe's value but not its kind.
INSTANTIATE_TEST_SUITE_P(
    Chains, ErrorChainCode,
    ::testing::Values(
        ChainCase{
            "NoCodeAnywhere", Error("inner").context("outer"), std::nullopt, std::nullopt, {kDeviceRemoved}},
        ChainCase{"CodeOnTheOnlyLink",
                  Error("The pipe has been ended.", kBrokenPipe),
                  std::nullopt,
                  kBrokenPipe,
                  {{CodeKind::HResult, 109}}},
        // The device loss must stay visible however many layers add their context.
        ChainCase{"DeviceRemovedUnderTwoContexts",
                  Error("device removed", kDeviceRemoved).context("Present failed").context("encode loop"),
                  kDeviceRemoved,
                  std::nullopt,
                  {kDeviceHung, {CodeKind::Win32, 0x887A0005u}, {CodeKind::NtStatus, 0x887A0005u}}},
        // The same number in another numbering is another code.
        ChainCase{"SameValueOfAnotherKind",
                  Error("Access is denied.", SystemCode{CodeKind::Win32, 5}).context("CreateFileW failed"),
                  std::nullopt,
                  SystemCode{CodeKind::Win32, 5},
                  {{CodeKind::HResult, 5}, {CodeKind::NtStatus, 5}}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv
