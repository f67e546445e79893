/*
 * Fixes the byte format of encoder control messages. encode_control_message must produce each
 * golden payload exactly. decode_control_message must map each payload back, and must reject every
 * shorter prefix and any trailing byte. It must also accept integers written wider than the
 * encoder writes them. Every malformed payload must become the single bare kControlDecodeError
 * with no system code. A round-trip test sweeps integer boundaries through each numeric field.
 */
#include "wgc_ipc/control_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorv::wgc_ipc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using encode::BitrateControl;
using encode::ConstantQpControl;
using encode::EncoderControl;
using encode::InvalidateReferences;
using encode::RefreshLongTermReference;
using encode::RequestKeyframe;
using encode::SetFrameInterval;
using encode::SetRateControl;

// Largest 64-bit value, used to reach the widest integer form.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// A control value paired with the exact payload the encoder must produce for it.
struct GoldenCase {
  const char* name;
  EncoderControl control;
  Bytes payload;
};

// Test names and failure messages show the case by its name instead of its bytes.
void PrintTo(const GoldenCase& each, std::ostream* out) {
  *out << each.name;
}

// Payload length follows the value: Bitrate0, Bitrate65535 and BitrateMax take 4, 5 and 7 bytes,
// so each integer width needs its own case.
const GoldenCase kGolden[] = {
    {"RequestKeyframe", RequestKeyframe{}, {0x00}},
    {"InvalidateWithoutLastGood",
     InvalidateReferences{5, 9, std::nullopt},
     {0x01, 0x06, 0x05, 0x06, 0x09, 0x00}},
    {"InvalidateWithLastGood",
     InvalidateReferences{65536, 0x100000000ull, 255},
     {0x01, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x06,
      0xFF}},
    {"InvalidateExtremes",
     InvalidateReferences{0, kU64Max, 256},
     {0x01, 0x06, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x04, 0x00, 0x01}},
    {"RefreshLongTermReference", RefreshLongTermReference{}, {0x02}},
    {"FrameInterval2", SetFrameInterval{2}, {0x03, 0x02}},
    {"FrameInterval0", SetFrameInterval{0}, {0x03, 0x00}},
    {"FrameInterval255", SetFrameInterval{255}, {0x03, 0xFF}},
    {"Bitrate8M", SetRateControl{BitrateControl{8000000}}, {0x04, 0x00, 0x00, 0x00, 0x12, 0x7A, 0x00}},
    {"Bitrate0", SetRateControl{BitrateControl{0}}, {0x04, 0x00, 0x04, 0x00}},
    {"Bitrate65535", SetRateControl{BitrateControl{65535}}, {0x04, 0x00, 0x02, 0xFF, 0xFF}},
    {"BitrateMax", SetRateControl{BitrateControl{0xFFFFFFFF}}, {0x04, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"ConstantQp23", SetRateControl{ConstantQpControl{23}}, {0x04, 0x01, 0x17}},
    {"ConstantQp255", SetRateControl{ConstantQpControl{255}}, {0x04, 0x01, 0xFF}},
};

class ControlGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(ControlGolden, EncodesExactly) {
  // Byte-for-byte comparison: an encoding that decodes correctly but has a different size still
  // fails.
  EXPECT_EQ(encode_control_message(GetParam().control), GetParam().payload);
}

TEST_P(ControlGolden, DecodesBack) {
  auto decoded = decode_control_message(GetParam().payload);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().chain();
  EXPECT_EQ(*decoded, GetParam().control);
}

// Every shorter prefix of a valid message is missing a field the tags before it promise.
TEST_P(ControlGolden, RejectsEveryTruncation) {
  const Bytes& payload = GetParam().payload;
  // cut runs from 0, the empty payload, to one short of the full length; a one-byte payload such
  // as RequestKeyframe is tested only at 0.
  for (std::size_t cut = 0; cut < payload.size(); ++cut) {
    auto decoded = decode_control_message(std::span(payload).first(cut));
    ASSERT_FALSE(decoded.has_value()) << "cut at " << cut;
    EXPECT_EQ(decoded.error().chain(), kControlDecodeError) << "cut at " << cut;
  }
}

TEST_P(ControlGolden, RejectsATrailingByte) {
  Bytes payload = GetParam().payload;
  // One extra zero byte after a complete message must fail, so the decoder has to consume the
  // whole payload, not just a valid prefix.
  payload.push_back(0x00);
  auto decoded = decode_control_message(payload);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().chain(), kControlDecodeError);
}

INSTANTIATE_TEST_SUITE_P(Variants, ControlGolden, testing::ValuesIn(kGolden),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ControlRoundTrip, IntegerBoundariesInEveryField) {
  // Each value sits on or next to an 8-, 16-, 32- or 64-bit boundary.
  const std::uint64_t integers[] = {
      0, 1, 255, 256, 65535, 65536, 0xFFFFFFFFull, 0x100000000ull, kU64Max - 1, kU64Max};
  std::vector<EncoderControl> controls;
  for (std::uint64_t first : integers) {
    for (std::uint64_t last : integers) {
      controls.push_back(InvalidateReferences{first, last, std::nullopt});
      // last ^ first varies the last-good value and is zero when both match; first 1 and last 255
      // give 254.
      controls.push_back(InvalidateReferences{first, last, last ^ first});
    }
  }
  // Bitrates are 32-bit, so the three values above 0xFFFFFFFF are skipped, leaving seven.
  for (std::uint64_t bits : integers) {
    if (bits <= 0xFFFFFFFF)
      controls.push_back(SetRateControl{BitrateControl{static_cast<std::uint32_t>(bits)}});
  }
  // Every 8-bit value is tried as frame interval and as constant QP; with 200 invalidations and 7
  // bitrates, 719 controls are round-tripped.
  for (unsigned value = 0; value <= 255; ++value) {
    controls.push_back(SetFrameInterval{static_cast<std::uint8_t>(value)});
    controls.push_back(SetRateControl{ConstantQpControl{static_cast<std::uint8_t>(value)}});
  }
  for (const auto& control : controls) {
    const Bytes payload = encode_control_message(control);
    auto decoded = decode_control_message(payload);
    // The payload is printed so a failure shows the bytes that did not round-trip.
    ASSERT_TRUE(decoded.has_value()) << testing::PrintToString(payload);
    EXPECT_EQ(*decoded, control) << testing::PrintToString(payload);
  }
}

TEST(ControlDecode, AcceptsWiderIntegers) {
  // Each payload holds its integers in a wider form than the encoder would pick for those values,
  // yet must decode to the same control.
  const GoldenCase cases[] = {
      {"InvalidateIn64And16And32Bits",
       InvalidateReferences{5, 9, 7},
       {0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x09, 0x00, 0x01, 0x02, 0x07, 0x00,
        0x00, 0x00}},
      {"BitrateIn32Bits", SetRateControl{BitrateControl{8000}}, {0x04, 0x00, 0x00, 0x40, 0x1F, 0x00, 0x00}},
      {"BitrateIn16Bits", SetRateControl{BitrateControl{255}}, {0x04, 0x00, 0x02, 0xFF, 0x00}},
  };
  for (const auto& c : cases) {
    auto decoded = decode_control_message(c.payload);
    ASSERT_TRUE(decoded.has_value()) << c.name;
    EXPECT_EQ(*decoded, c.control) << c.name;
  }
}

// The host learns nothing about what was wrong: every kind of malformation gives the same bare error.
TEST(ControlDecode, RejectsMalformedPayloadsWithOneError) {
  struct Case {
    const char* name;
    Bytes payload;
  };
  // Covers empty input, unknown tags, trailing bytes, bad presence and rate-control tags, wrong
  // integer headers and cut-off fields.
  const Case cases[] = {
      {"Empty", {}},
      {"UnknownTag5", {0x05}},
      {"UnknownTagFF", {0xFF}},
      {"UnknownTagWithField", {0x06, 0x00}},
      {"TrailingByte", {0x00, 0x00}},
      {"TrailingAfterInterval", {0x03, 0x02, 0x02}},
      {"LastGoodPresenceTag2", {0x01, 0x06, 0x05, 0x06, 0x09, 0x02}},
      {"LastGoodPresenceTag2WithValue", {0x01, 0x06, 0x05, 0x06, 0x09, 0x02, 0x06, 0x07}},
      {"LastGoodPresenceTagFF", {0x01, 0x06, 0x05, 0x06, 0x09, 0xFF}},
      {"RateControlTag2", {0x04, 0x02, 0x17}},
      {"RateControlTag2Alone", {0x04, 0x02}},
      {"RateControlTagFF", {0x04, 0xFF, 0x04, 0x00}},
      {"FirstFrameBadHeader", {0x01, 0x01, 0x05, 0x06, 0x09, 0x00}},
      {"LastFrameBadHeader", {0x01, 0x06, 0x05, 0x07, 0x09, 0x00}},
      {"LastGoodBadHeader", {0x01, 0x06, 0x05, 0x06, 0x09, 0x01, 0x08, 0x07}},
      // 0x06 is the 8-bit header of 64-bit integers only.
      {"BitrateWithU64Header", {0x04, 0x00, 0x06, 0x05}},
      {"BitrateBadHeader", {0x04, 0x00, 0x01, 0x05, 0x00}},
      {"BitrateTruncated", {0x04, 0x00, 0x00, 0x00, 0x12, 0x7A}},
  };
  for (const auto& c : cases) {
    auto decoded = decode_control_message(c.payload);
    ASSERT_FALSE(decoded.has_value()) << c.name;
    // Message and chain both equal kControlDecodeError, so nothing is chained beneath it, and no
    // system code is attached.
    EXPECT_EQ(decoded.error().message(), kControlDecodeError) << c.name;
    EXPECT_EQ(decoded.error().chain(), kControlDecodeError) << c.name;
    EXPECT_FALSE(decoded.error().code().has_value()) << c.name;
  }
}

}  // namespace
}  // namespace quorv::wgc_ipc
