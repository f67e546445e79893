/*
 * Checks EncoderError's three renderings and the construction rules of CapabilityText. The
 * static_asserts require that a CapabilityText is built only from a string literal and reads back
 * the same text at compile time. A parameterized suite runs each error case through text(),
 * debug_string(), operator<< and to_error(). to_error() must map every kind to an HResult system
 * code of 0x80004005 whose text is the error text plus that code in parentheses. Equality of
 * Unsupported errors compares both the backend and the capability text.
 */
#include "contract/encoder_error.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/com.h"

namespace {

using quorv::CodeKind;
using quorv::SystemCode;
using quorv::encode::CapabilityText;
using quorv::encode::EncoderBackend;
using quorv::encode::EncoderError;

// Only a literal names a capability: text that a caller owns could be gone before the error is read.
static_assert(std::is_constructible_v<CapabilityText, const char (&)[15]>);
static_assert(!std::is_constructible_v<CapabilityText, const char*>);
static_assert(!std::is_constructible_v<CapabilityText, std::string>);
static_assert(!std::is_constructible_v<CapabilityText, std::string_view>);
// view() works in a constant expression and returns the literal's text without its terminating
// null; an empty literal gives an empty view.
static_assert(CapabilityText("4:4:4 input").view() == "4:4:4 input");
static_assert(CapabilityText("").view().empty());

// One error together with its expected plain text and its expected debug form, which operator<<
// must also print.
struct ErrorCase {
  const char* name;
  EncoderError error;
  const char* text;
  const char* debug;
};

// gtest calls this to print a parameter, so failure output shows the case name instead of the
// struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) {
  *out << c.name;
}

// Empty fixture; every test gets its parameter from the instantiation below.
class EncoderErrorForms : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(EncoderErrorForms, TextNamesTheBackendAndTheCause) {
  EXPECT_EQ(GetParam().error.text(), GetParam().text);
}

TEST_P(EncoderErrorForms, DebugFormNamesTheKindAndItsFields) {
  EXPECT_EQ(GetParam().error.debug_string(), GetParam().debug);
  std::ostringstream printed;
  // operator<< and debug_string() must agree exactly.
  printed << GetParam().error;
  EXPECT_EQ(printed.str(), GetParam().debug);
}

TEST_P(EncoderErrorForms, BecomesASystemErrorWithEFailAndItsText) {
  const quorv::Error error = GetParam().error.to_error();
  EXPECT_EQ(error.message(), GetParam().text);
  // Every kind maps to the same HResult code, 0x80004005, whatever the backend or cause.
  EXPECT_EQ(error.code(), (SystemCode{CodeKind::HResult, 0x80004005u}));
  // text() appends the code in hex, so an empty Failed reads "encoder failed:  (0x80004005)".
  EXPECT_EQ(error.text(), std::string(GetParam().text) + " (0x80004005)");
  EXPECT_TRUE(error.cause_texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EncoderErrorForms,
    ::testing::Values(
        ErrorCase{
            "UnavailableRuntime",
            EncoderError::BackendUnavailable{EncoderBackend::Nvenc,
                                             "the runtime library could not be loaded"},
            "encoder backend Nvenc is unavailable: the runtime library could not be loaded",
            R"(BackendUnavailable { backend: Nvenc, reason: "the runtime library could not be loaded" })"},
        ErrorCase{"UnavailableSession",
                  EncoderError::BackendUnavailable{EncoderBackend::IntelVpl, "no session"},
                  "encoder backend IntelVpl is unavailable: no session",
                  R"(BackendUnavailable { backend: IntelVpl, reason: "no session" })"},
        ErrorCase{"UnsupportedInput", EncoderError::Unsupported{EncoderBackend::AmdAmf, "non-BGRA input"},
                  "encoder backend AmdAmf does not support non-BGRA input",
                  R"(Unsupported { backend: AmdAmf, capability: "non-BGRA input" })"},
        ErrorCase{"UnsupportedDimensions",
                  EncoderError::Unsupported{EncoderBackend::HardwareMft, "odd or zero frame dimensions"},
                  "encoder backend HardwareMft does not support odd or zero frame dimensions",
                  R"(Unsupported { backend: HardwareMft, capability: "odd or zero frame dimensions" })"},
        ErrorCase{"UnsupportedCodec",
                  EncoderError::Unsupported{EncoderBackend::Software, "only H.264 is available"},
                  "encoder backend Software does not support only H.264 is available",
                  R"(Unsupported { backend: Software, capability: "only H.264 is available" })"},
        ErrorCase{"Failed", EncoderError::Failed{"ProcessInput returned 0x8000FFFF"},
                  "encoder failed: ProcessInput returned 0x8000FFFF",
                  R"(Failed("ProcessInput returned 0x8000FFFF"))"},
        ErrorCase{"FailedWithoutText", EncoderError::Failed{""}, "encoder failed: ", R"(Failed(""))"},
        // The debug form keeps one field one token, whatever the text holds.
        ErrorCase{"FailedWithControlCharacters", EncoderError::Failed{"bad \"mode\"\n\\ \x01"},
                  "encoder failed: bad \"mode\"\n\\ \x01", R"(Failed("bad \"mode\"\n\\ \u{1}"))"}),
    [](const auto& test) { return std::string(test.param.name); });

// Equality looks at both the capability text and the backend: the same backend with other text
// differs, and so does the same text with another backend.
TEST(EncoderError, UnsupportedErrorsCompareByTheirCapabilityText) {
  const EncoderError first = EncoderError::Unsupported{EncoderBackend::Software, "HDR input"};
  EXPECT_EQ(first, (EncoderError::Unsupported{EncoderBackend::Software, "HDR input"}));
  EXPECT_NE(first, (EncoderError::Unsupported{EncoderBackend::Software, "4:4:4 input"}));
  EXPECT_NE(first, (EncoderError::Unsupported{EncoderBackend::HardwareMft, "HDR input"}));
}

}  // namespace
