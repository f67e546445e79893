/*
 * Tests the helper's command-line handling: parse_helper_options turns name/value pairs into
 * HelperOptions that own the two pipe handles, decode_encoder_preset maps one-byte preset codes,
 * and find_log_file looks for a log path by itself. Accepted command lines use real pipe ends
 * handed over by HandedOverEnds, which lets a test see from the other end whether a handle was
 * closed. Rejected command lines are checked by their exact error chain.
 */
#include "wgc_ipc/helper_options.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "test_support/pipes.h"

namespace quorv::wgc_ipc {
namespace {

using encode::EncoderPreset;
using encode::EncoderPresetForm;
using testing_support::handle_text;
using testing_support::make_pipe;
using Args = std::vector<std::string>;

// Handle values that are never opened, for command lines that fail before the handles are taken: such
// a failure touches neither handle.
const Args kUnopenedHandles = {"--frame-write-handle", "500", "--control-read-handle", "504"};

// Puts the handle pair first, so the failure under test comes from the extra arguments and not
// from a missing handle.
Args with_unopened_handles(Args extra) {
  Args all = kUnopenedHandles;
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

// The helper's ends of two real pipes. Parsed options own their handles and close them, so the test
// gives its ends up when it writes them on the command line, as a host does when it starts the helper.
class HandedOverEnds {
 protected:
  // Releases both ends from their PipePair before writing their values, so the parsed options
  // become their only owner and nothing closes them twice; the raw values are kept for comparison
  // and for taking back when a parse leaves them untouched.
  Args hand_over(const Args& extra = {}) {
    frame_write_ = frames_.write.release();
    control_read_ = controls_.read.release();
    Args all = {"--frame-write-handle", handle_text(frame_write_), "--control-read-handle",
                handle_text(control_read_)};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }

  // Each fixture instance makes fresh pipes, so each test has four ends of its own.
  PipePair frames_ = make_pipe();
  PipePair controls_ = make_pipe();
  HANDLE frame_write_ = nullptr;
  HANDLE control_read_ = nullptr;
};

class HelperOptionsHandles : public ::testing::Test, protected HandedOverEnds {};

TEST_F(HelperOptionsHandles, DefaultsWithOnlyTheHandles) {
  auto options = parse_helper_options(hand_over());
  ASSERT_TRUE(options) << options.error().chain();
  // The options must hold the same handle values that were written on the command line.
  EXPECT_EQ(options->frame_write_handle.get(), frame_write_);
  EXPECT_EQ(options->control_read_handle.get(), control_read_);
  EXPECT_EQ(options->codec, Codec::H265) << "the default codec is HEVC, not H.264";
  EXPECT_EQ(options->width, 1920u);
  EXPECT_EQ(options->height, 1080u);
  EXPECT_EQ(options->fps, 60u);
  EXPECT_EQ(options->bitrate_bps(), 5000000u);
  // constant_qp stays unset unless a nonzero --qp is given.
  EXPECT_EQ(options->constant_qp(), std::nullopt);
  EXPECT_EQ(options->encoder_preset, std::nullopt);
  EXPECT_EQ(options->profile_override(), std::nullopt);
  EXPECT_FALSE(options->hdr);
  EXPECT_FALSE(options->chroma_444);
}

TEST_F(HelperOptionsHandles, TheOptionsCloseBothHandlesWhenDropped) {
  {
    // The inner scope ends the options' lifetime before the pipe ends are probed.
    auto options = parse_helper_options(hand_over());
    ASSERT_TRUE(options) << options.error().chain();
  }
  // With its only writer closed the frame pipe reports the end; with its only reader closed the control
  // pipe refuses writes. Either end left open would block or succeed instead.
  std::uint8_t byte = 0;
  DWORD count = 0;
  EXPECT_FALSE(ReadFile(frames_.read.get(), &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_FALSE(WriteFile(controls_.write.get(), &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
}

struct InvalidControlCase {
  const char* name;
  const char* control;
};

void PrintTo(const InvalidControlCase& c, std::ostream* out) {
  *out << c.name;
}

class InvalidControlHandle : public ::testing::TestWithParam<InvalidControlCase>, protected HandedOverEnds {};

// Each case hands over a frame handle of its own: the one before it is closed by then.
TEST_P(InvalidControlHandle, ClosesTheValidFrameHandle) {
  auto arguments = hand_over();
  // hand_over lays out name, frame value, name, control value, so index 3 replaces only the
  // control value.
  arguments[3] = GetParam().control;  // the value after --control-read-handle
  auto options = parse_helper_options(arguments);
  // Both values are refused even though they parse as integers: zero and all bits set.
  ASSERT_FALSE(options);
  EXPECT_EQ(options.error().chain(), "received invalid Windows handle");
  // The control end was never taken; it is still the test's to close.
  controls_.read.reset(control_read_);

  // With its only writer closed the pipe reports the end to its reader; left open, this read blocks.
  std::uint8_t byte = 0;
  DWORD got = 0;
  EXPECT_FALSE(ReadFile(frames_.read.get(), &byte, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
}

INSTANTIATE_TEST_SUITE_P(Values, InvalidControlHandle,
                         ::testing::Values(InvalidControlCase{"Zero", "0"},
                                           InvalidControlCase{"AllBitsSet", "18446744073709551615"}),
                         [](const auto& test) { return std::string(test.param.name); });

struct AcceptedCase {
  const char* name;
  Args extra;
  // A captureless lambda per case, converted to a plain function pointer so that the case stays a
  // simple aggregate.
  void (*check)(const HelperOptions&);
};

void PrintTo(const AcceptedCase& c, std::ostream* out) {
  *out << c.name;
}

class AcceptedOption : public ::testing::TestWithParam<AcceptedCase>, protected HandedOverEnds {};

TEST_P(AcceptedOption, IsAppliedByItsRule) {
  auto options = parse_helper_options(hand_over(GetParam().extra));
  ASSERT_TRUE(options) << options.error().chain();
  GetParam().check(*options);
}

// The cases fix these rules: codec names ignore case; a size or rate of 0 becomes 1; the kbps
// value is multiplied by 1000 and clamped, so 4294967 gives 4294967000 but 5000000 gives
// 4294967295; a qp of 0 means none; preset codes outside the known ranges mean none; HEVC profile
// 1, or any profile with H.264, gives no override even when --codec comes after it; spaces around
// 444 are allowed; the last --hdr wins.
INSTANTIATE_TEST_SUITE_P(
    Options, AcceptedOption,
    ::testing::Values(
        AcceptedCase{"CodecHevcInCapitals",
                     {"--codec", "HEVC"},
                     [](const HelperOptions& o) { EXPECT_EQ(o.codec, Codec::H265); }},
        AcceptedCase{"CodecHevc",
                     {"--codec", "hevc"},
                     [](const HelperOptions& o) { EXPECT_EQ(o.codec, Codec::H265); }},
        AcceptedCase{"CodecH264",
                     {"--codec", "H264"},
                     [](const HelperOptions& o) { EXPECT_EQ(o.codec, Codec::H264); }},
        AcceptedCase{
            "CodecAv1", {"--codec", "Av1"}, [](const HelperOptions& o) { EXPECT_EQ(o.codec, Codec::AV1); }},
        AcceptedCase{"ZeroSizeAndRateBecomeOne",
                     {"--width", "0", "--height", "0", "--fps", "0"},
                     [](const HelperOptions& o) {
                       EXPECT_EQ(o.width, 1u);
                       EXPECT_EQ(o.height, 1u);
                       EXPECT_EQ(o.fps, 1u);
                     }},
        AcceptedCase{
            "WidthWithPlus", {"--width", "+1280"}, [](const HelperOptions& o) { EXPECT_EQ(o.width, 1280u); }},
        AcceptedCase{"BitrateSaturates",
                     {"--bitrate-kbps", "5000000"},
                     [](const HelperOptions& o) { EXPECT_EQ(o.bitrate_bps(), 4294967295u); }},
        AcceptedCase{"BitrateBelowSaturation",
                     {"--bitrate-kbps", "4294967"},
                     [](const HelperOptions& o) { EXPECT_EQ(o.bitrate_bps(), 4294967000u); }},
        AcceptedCase{"QpZeroIsNone",
                     {"--qp", "0"},
                     [](const HelperOptions& o) { EXPECT_EQ(o.constant_qp(), std::nullopt); }},
        AcceptedCase{
            "QpMax",
            {"--qp", "255"},
            [](const HelperOptions& o) { EXPECT_EQ(o.constant_qp(), std::optional<std::uint8_t>(255)); }},
        AcceptedCase{"PresetBetweenRanges",
                     {"--encoder-preset", "8"},
                     [](const HelperOptions& o) { EXPECT_EQ(o.encoder_preset, std::nullopt); }},
        AcceptedCase{"PresetPastAmf",
                     {"--encoder-preset", "14"},
                     [](const HelperOptions& o) { EXPECT_EQ(o.encoder_preset, std::nullopt); }},
        AcceptedCase{"PresetZero",
                     {"--encoder-preset", "0"},
                     [](const HelperOptions& o) { EXPECT_EQ(o.encoder_preset, std::nullopt); }},
        AcceptedCase{"PresetAmfQuality",
                     {"--encoder-preset", "13"},
                     [](const HelperOptions& o) {
                       // Code 13 is the third AMF quality level, as DecodesEveryPresetCode spells
                       // out.
                       EXPECT_EQ(o.encoder_preset, (EncoderPreset{EncoderPresetForm::AmfQuality, 3}));
                     }},
        AcceptedCase{"ProfileIgnoredForH264",
                     {"--hevc-profile", "2", "--codec", "h264"},
                     [](const HelperOptions& o) { EXPECT_EQ(o.profile_override(), std::nullopt); }},
        AcceptedCase{"DefaultProfileIsNoOverride",
                     {"--hevc-profile", "1", "--codec", "h265"},
                     [](const HelperOptions& o) { EXPECT_EQ(o.profile_override(), std::nullopt); }},
        AcceptedCase{
            "ProfileOverride",
            {"--hevc-profile", "2"},
            [](const HelperOptions& o) { EXPECT_EQ(o.profile_override(), std::optional<std::uint32_t>(2)); }},
        AcceptedCase{"Chroma444WithSpaces",
                     {"--chroma-format", " 444 "},
                     [](const HelperOptions& o) { EXPECT_TRUE(o.chroma_444); }},
        AcceptedCase{"Chroma420",
                     {"--chroma-format", "420"},
                     [](const HelperOptions& o) { EXPECT_FALSE(o.chroma_444); }},
        AcceptedCase{"Hdr", {"--hdr", "true"}, [](const HelperOptions& o) { EXPECT_TRUE(o.hdr); }},
        AcceptedCase{"LastHdrWins",
                     {"--hdr", "true", "--hdr", "false"},
                     [](const HelperOptions& o) { EXPECT_FALSE(o.hdr) << "the last one wins"; }},
        AcceptedCase{"LogFileIsOnlyAccepted",
                     {"--log-file", "helper.log"},
                     [](const HelperOptions& o) { EXPECT_EQ(o.width, 1920u); }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HelperOptions, DecodesEveryPresetCode) {
  // Walks all 256 codes: 1–7, 11–13 and 21–27 map to their form with the offset removed, so 24
  // gives VplTargetUsage 4 and 12 gives AmfQuality 2; every other code, including 0, 8–10 and 14,
  // gives none.
  for (unsigned code = 0; code <= 255; ++code) {
    auto preset = decode_encoder_preset(static_cast<std::uint8_t>(code));
    if (code >= 1 && code <= 7) {
      EXPECT_EQ(preset, (EncoderPreset{EncoderPresetForm::NvencPreset, static_cast<std::uint8_t>(code)}));
    } else if (code >= 11 && code <= 13) {
      EXPECT_EQ(preset, (EncoderPreset{EncoderPresetForm::AmfQuality, static_cast<std::uint8_t>(code - 10)}));
    } else if (code >= 21 && code <= 27) {
      EXPECT_EQ(preset,
                (EncoderPreset{EncoderPresetForm::VplTargetUsage, static_cast<std::uint8_t>(code - 20)}));
    } else {
      EXPECT_EQ(preset, std::nullopt) << code;
    }
  }
}

struct RejectedCase {
  const char* name;
  Args arguments;
  std::string message;
};

void PrintTo(const RejectedCase& c, std::ostream* out) {
  *out << c.name;
}

class RejectedOptions : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedOptions, FailWithTheirMessage) {
  // The expected message is the whole error chain, so both its text and the absence of any added
  // context are checked.
  auto options = parse_helper_options(GetParam().arguments);
  ASSERT_FALSE(options);
  EXPECT_EQ(options.error().chain(), GetParam().message);
}

// The cases fix the order of checks: a missing value is reported before a missing handle, and a
// missing frame handle before a missing control handle. Integers accept only decimal digits with
// an optional leading '+', so hex, '-1', a lone sign and a leading space all fail the same way.
// Values past a field's width fail as too large: 2^64 for a handle, 2^32 for width and 256 for a
// one-byte field. A refused chroma format is quoted with its spaces.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RejectedOptions,
    ::testing::Values(
        RejectedCase{"Nothing", {}, "missing --frame-write-handle"},
        RejectedCase{"NoFrameHandle", {"--control-read-handle", "4"}, "missing --frame-write-handle"},
        RejectedCase{"NoControlHandle", {"--frame-write-handle", "4"}, "missing --control-read-handle"},
        RejectedCase{"HexHandle", {"--frame-write-handle", "0x1F4"}, "invalid digit found in string"},
        RejectedCase{"NegativeHandle", {"--frame-write-handle", "-1"}, "invalid digit found in string"},
        RejectedCase{"LonePlus", {"--frame-write-handle", "+"}, "invalid digit found in string"},
        RejectedCase{"LoneMinus", {"--frame-write-handle", "-"}, "invalid digit found in string"},
        RejectedCase{"LeadingSpace", {"--frame-write-handle", " 4"}, "invalid digit found in string"},
        RejectedCase{"EmptyHandle", {"--frame-write-handle", ""}, "cannot parse integer from empty string"},
        RejectedCase{"HandlePastSixtyFourBits",
                     {"--frame-write-handle", "18446744073709551616"},
                     "number too large to fit in target type"},
        RejectedCase{"FrameHandleAllBitsSet",
                     {"--frame-write-handle", "18446744073709551615", "--control-read-handle", "4"},
                     "received invalid Windows handle"},
        RejectedCase{"FrameHandleZero",
                     {"--frame-write-handle", "0", "--control-read-handle", "4"},
                     "received invalid Windows handle"},
        RejectedCase{"WidthPastThirtyTwoBits", with_unopened_handles({"--width", "4294967296"}),
                     "number too large to fit in target type"},
        RejectedCase{"QpPastAByte", with_unopened_handles({"--qp", "256"}),
                     "number too large to fit in target type"},
        RejectedCase{"PresetPastAByte", with_unopened_handles({"--encoder-preset", "300"}),
                     "number too large to fit in target type"},
        RejectedCase{"HdrInCapitals", with_unopened_handles({"--hdr", "TRUE"}),
                     "provided string was not `true` or `false`"},
        RejectedCase{"HdrAsNumber", with_unopened_handles({"--hdr", "1"}),
                     "provided string was not `true` or `false`"},
        RejectedCase{"CodecWithDot", with_unopened_handles({"--codec", "H.264"}),
                     "unsupported WGC helper codec 'h.264'"},
        RejectedCase{"UnknownCodec", with_unopened_handles({"--codec", "vp9"}),
                     "unsupported WGC helper codec 'vp9'"},
        RejectedCase{"ChromaWithColons", with_unopened_handles({"--chroma-format", "4:4:4"}),
                     "unsupported chroma format '4:4:4'"},
        RejectedCase{"Chroma422", with_unopened_handles({"--chroma-format", " 422 "}),
                     "unsupported chroma format ' 422 '"},
        RejectedCase{"UnknownOption", with_unopened_handles({"--verbose", "1"}),
                     "unknown WGC helper argument '--verbose'"},
        RejectedCase{"OptionWithEquals", with_unopened_handles({"--width=1280"}),
                     "unknown WGC helper argument '--width=1280'"},
        RejectedCase{"WidthWithoutValue", with_unopened_handles({"--width"}), "missing value for --width"},
        RejectedCase{"LogFileWithoutValue", {"--log-file"}, "missing value for --log-file"}),
    [](const auto& test) { return std::string(test.param.name); });

struct LogFileCase {
  const char* name;
  Args arguments;
  std::optional<std::string> path;
};

void PrintTo(const LogFileCase& c, std::ostream* out) {
  *out << c.name;
}

class LogFileOption : public ::testing::TestWithParam<LogFileCase> {};

// find_log_file reads the arguments as name/value pairs and returns the value of the first
// --log-file name; a trailing name without a value gives none.
TEST_P(LogFileOption, IsFoundInAnyPairPosition) {
  EXPECT_EQ(find_log_file(GetParam().arguments), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, LogFileOption,
    ::testing::Values(LogFileCase{"Nothing", {}, std::nullopt},
                      LogFileCase{"NameWithoutValue", {"--log-file"}, std::nullopt},
                      LogFileCase{"OnlyPair", {"--log-file", "a.log"}, "a.log"},
                      // "--log-file" as a value does not count: options come in pairs.
                      LogFileCase{"NameAsAValue", {"--width", "--log-file", "--log-file", "b.log"}, "b.log"},
                      LogFileCase{"FirstOfTwo",
                                  {"--codec", "h264", "--log-file", "c.log", "--log-file", "d.log"},
                                  "c.log"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv::wgc_ipc
