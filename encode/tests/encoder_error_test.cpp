#include "contract/encoder_error.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/com.h"

namespace {

using quorv::CodeKind;
using quorv::SystemCode;
using quorv::encode::EncoderBackend;
using quorv::encode::EncoderError;
namespace unsupported = quorv::encode::unsupported;

struct ErrorCase {
  EncoderError error;
  const char* text;
  const char* debug;
};

const ErrorCase kCases[] = {
    {EncoderError::BackendUnavailable{EncoderBackend::Nvenc, "the runtime library could not be loaded"},
     "encoder backend Nvenc is unavailable: the runtime library could not be loaded",
     R"(BackendUnavailable { backend: Nvenc, reason: "the runtime library could not be loaded" })"},
    {EncoderError::BackendUnavailable{EncoderBackend::IntelVpl, "no session"},
     "encoder backend IntelVpl is unavailable: no session",
     R"(BackendUnavailable { backend: IntelVpl, reason: "no session" })"},
    {EncoderError::Unsupported{EncoderBackend::AmdAmf, unsupported::amf::kNonBgraInput},
     "encoder backend AmdAmf does not support non-BGRA input",
     R"(Unsupported { backend: AmdAmf, capability: "non-BGRA input" })"},
    {EncoderError::Unsupported{EncoderBackend::HardwareMft, unsupported::hardware_mft::kOddOrZeroDimensions},
     "encoder backend HardwareMft does not support odd or zero frame dimensions",
     R"(Unsupported { backend: HardwareMft, capability: "odd or zero frame dimensions" })"},
    {EncoderError::Unsupported{EncoderBackend::Software, unsupported::software::kOnlyH264},
     "encoder backend Software does not support only H.264 is available",
     R"(Unsupported { backend: Software, capability: "only H.264 is available" })"},
    {EncoderError::Failed{"ProcessInput returned 0x8000FFFF"},
     "encoder failed: ProcessInput returned 0x8000FFFF", R"(Failed("ProcessInput returned 0x8000FFFF"))"},
    {EncoderError::Failed{""}, "encoder failed: ", R"(Failed(""))"},
    // The debug form keeps one field one token, whatever the text holds.
    {EncoderError::Failed{"bad \"mode\"\n\\ \x01"}, "encoder failed: bad \"mode\"\n\\ \x01",
     R"(Failed("bad \"mode\"\n\\ \u{1}"))"},
};

TEST(EncoderError, TextNamesTheBackendAndTheCause) {
  for (const ErrorCase& c : kCases) {
    EXPECT_EQ(c.error.text(), c.text);
  }
}

TEST(EncoderError, DebugFormNamesTheKindAndItsFields) {
  for (const ErrorCase& c : kCases) {
    EXPECT_EQ(c.error.debug_string(), c.debug);
    std::ostringstream printed;
    printed << c.error;
    EXPECT_EQ(printed.str(), c.debug);
  }
}

TEST(EncoderError, BecomesASystemErrorWithEFailAndItsText) {
  for (const ErrorCase& c : kCases) {
    const quorv::Error error = c.error.to_error();
    EXPECT_EQ(error.message(), c.text);
    EXPECT_EQ(error.code(), (SystemCode{CodeKind::HResult, 0x80004005u}));
    EXPECT_EQ(error.text(), std::string(c.text) + " (0x80004005)");
    EXPECT_TRUE(error.cause_texts().empty());
  }
}

}  // namespace
