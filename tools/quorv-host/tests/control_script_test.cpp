#include "control_script.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorv::host {
namespace {

struct ScriptCase {
  const char* name;
  const char* text;
  encode::EncoderControl control;
};

void PrintTo(const ScriptCase& c, std::ostream* out) {
  *out << c.name;
}

class ControlScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ControlScript, ParsesTheMessageAndDescribesItBack) {
  auto parsed = parse_control(GetParam().text);
  ASSERT_TRUE(parsed) << parsed.error().chain();
  EXPECT_EQ(*parsed, GetParam().control);
  EXPECT_EQ(describe_control(*parsed), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ControlScript,
    ::testing::Values(
        ScriptCase{"Keyframe", "keyframe", encode::RequestKeyframe{}},
        ScriptCase{"LongTermReference", "ltr", encode::RefreshLongTermReference{}},
        ScriptCase{"Invalidate", "invalidate:3:7", encode::InvalidateReferences{3, 7, std::nullopt}},
        ScriptCase{"InvalidateWithLastGood", "invalidate:3:7:2", encode::InvalidateReferences{3, 7, 2}},
        ScriptCase{"Interval", "interval:0", encode::SetFrameInterval{0}},
        ScriptCase{"Bitrate", "bitrate:8000000", encode::SetRateControl{encode::BitrateControl{8000000}}},
        ScriptCase{"ConstantQp", "qp:51", encode::SetRateControl{encode::ConstantQpControl{51}}}),
    [](const auto& test) { return std::string(test.param.name); });

struct MalformedCase {
  const char* name;
  const char* text;
  std::string message;
};

void PrintTo(const MalformedCase& c, std::ostream* out) {
  *out << c.name;
}

class MalformedControlScript : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedControlScript, IsRejectedWithItsReason) {
  auto parsed = parse_control(GetParam().text);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().chain(), GetParam().message);
}

constexpr const char* kExpected =
    " (expected keyframe, invalidate:FIRST:LAST[:GOOD], ltr, interval:N, bitrate:BPS or qp:N)";

INSTANTIATE_TEST_SUITE_P(
    Messages, MalformedControlScript,
    ::testing::Values(
        MalformedCase{"Empty", "", "unknown control message ''" + std::string(kExpected)},
        MalformedCase{"KeyframeWithValue", "keyframe:1",
                      "unknown control message 'keyframe:1'" + std::string(kExpected)},
        MalformedCase{"InvalidateWithoutLast", "invalidate:1",
                      "unknown control message 'invalidate:1'" + std::string(kExpected)},
        MalformedCase{"InvalidateWithTooMany", "invalidate:1:2:3:4",
                      "unknown control message 'invalidate:1:2:3:4'" + std::string(kExpected)},
        MalformedCase{"IntervalPastAByte", "interval:256",
                      "invalid number '256' in control message 'interval:256'"},
        MalformedCase{"NegativeInterval", "interval:-1",
                      "invalid number '-1' in control message 'interval:-1'"},
        MalformedCase{"EmptyBitrate", "bitrate:", "invalid number '' in control message 'bitrate:'"},
        MalformedCase{"ExponentBitrate", "bitrate:1e6",
                      "invalid number '1e6' in control message 'bitrate:1e6'"},
        MalformedCase{"WordForQp", "qp:x", "invalid number 'x' in control message 'qp:x'"},
        MalformedCase{"UnknownKind", "pause", "unknown control message 'pause'" + std::string(kExpected)}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv::host
