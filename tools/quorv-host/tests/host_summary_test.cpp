#include "host_summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "contract/encoder_capabilities.h"
#include "progress_line.h"
#include "stream_stats.h"

namespace quorv::host {
namespace {

using ::testing::HasSubstr;

struct CapabilityCase {
  const char* name;
  encode::EncoderCapabilities caps;
  std::vector<std::string> names;
};

void PrintTo(const CapabilityCase& c, std::ostream* out) {
  *out << c.name;
}

class CapabilityNames : public ::testing::TestWithParam<CapabilityCase> {};

TEST_P(CapabilityNames, AreTheContractsFieldNames) {
  const std::uint32_t word = encode::packet_capability_word(encode::pack_capabilities(GetParam().caps));
  EXPECT_EQ(capability_names(word), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Words, CapabilityNames,
    ::testing::Values(CapabilityCase{"None", {}, {}},
                      CapabilityCase{"Every",
                                     {true, true, true, true, true, true},
                                     {"reference_invalidation", "long_term_references", "hardware_encoder",
                                      "keyframe_requests", "reserved", "rate_control_changes"}},
                      CapabilityCase{"Some",
                                     {.long_term_references = true, .rate_control_changes = true},
                                     {"long_term_references", "rate_control_changes"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CapabilityNames, BitsOutsideTheFlagsNameNothing) {
  EXPECT_TRUE(capability_names(0x7FFFFF0Au).empty());
}

wgc_ipc::FramePacket packet(std::uint64_t index, std::size_t size) {
  wgc_ipc::FramePacket frame;
  frame.frame_index = index;
  frame.pts_us = index * 10000;
  frame.data.assign(size, 0);
  return frame;
}

struct GapCase {
  const char* name;
  std::vector<std::uint64_t> indices;
  std::vector<IndexGap> gaps;
  const char* line;
};

void PrintTo(const GapCase& c, std::ostream* out) {
  *out << c.name;
}

class FrameIndexGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(FrameIndexGaps, AreTheMissingRanges) {
  HostReport report;
  for (const auto index : GetParam().indices) report.stream.add(packet(index, 1));
  EXPECT_EQ(report.stream.gaps, GetParam().gaps);
  EXPECT_THAT(summarize(report), HasSubstr(std::string("frame index gaps: ") + GetParam().line + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Streams, FrameIndexGaps,
                         ::testing::Values(GapCase{"None", {0, 1, 2}, {}, "none"},
                                           GapCase{"OneAndARange", {0, 2, 3, 7}, {{1, 1}, {4, 6}}, "1, 4-6"},
                                           GapCase{"MissingStart", {3, 4}, {{0, 2}}, "0-2"},
                                           // A new encoder counts from 0 again: nothing is missing.
                                           GapCase{"IndexGoesBack", {0, 1, 0, 1}, {}, "none"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Summary, ReportsTheStreamTheControlsAndTheFirstFrame) {
  HostReport report;
  report.helper_exit_status = 0;
  wgc_ipc::FramePacket first = packet(0, 90);
  first.keyframe = true;
  first.codec_config = std::vector<std::uint8_t>(10, 1);
  first.capabilities = encode::packet_capability_word(encode::pack_capabilities({.keyframe_requests = true}));
  report.stream.add(first);
  // Ten frames 10 ms apart last 100 ms: 1000 bytes in them is 80 kbit/s.
  for (std::uint64_t index = 1; index < 10; ++index) report.stream.add(packet(index, 100));
  report.controls_sent.push_back(
      {{{ControlTrigger::Kind::AfterFrames, 3}, encode::RequestKeyframe{}}, 3, std::nullopt});
  report.controls_sent.push_back(
      {{{ControlTrigger::Kind::AfterFirstFrameMs, 40}, encode::RefreshLongTermReference{}},
       5,
       std::chrono::milliseconds(41)});
  report.controls_not_sent.push_back({{ControlTrigger::Kind::AfterFrames, 99}, encode::SetFrameInterval{2}});

  EXPECT_EQ(summarize(report),
            "helper exit status: 0\n"
            "frames: 10 (keyframes 1, bytes 1000, codec config bytes 10)\n"
            "average bit rate: 80.0 kbit/s\n"
            "first frame: index 0, keyframe yes, codec config yes\n"
            "last frame index: 9\n"
            "capabilities: none (0x00000000)\n"
            "frame index gaps: none\n"
            "control messages sent: 2\n"
            "  keyframe at frame 3\n"
            "  ltr at frame 5, 41 ms after the first frame\n"
            "control message not sent: 99:interval:2\n");
  // The capabilities are those of the latest frame.
  report.stream.last_capabilities = first.capabilities;
  EXPECT_THAT(summarize(report), HasSubstr("capabilities: keyframe_requests (0x00000020)\n"));
  // The stream's codec and dynamic range, and the file written, follow the exit status.
  report.format = StreamFormat{wgc_ipc::Codec::AV1, true};
  report.stream_file = "out/stream.obu";
  EXPECT_THAT(summarize(report),
              HasSubstr("helper exit status: 0\nstream: AV1, HDR\nstream file: out/stream.obu\nframes: 10"));
}

TEST(ProgressLine, ShowsTheRatesSinceTheLastLine) {
  const auto start = std::chrono::steady_clock::time_point{};
  const ProgressSnapshot previous{start, 10, 1, 5000};
  const ProgressSnapshot current{start + std::chrono::milliseconds(250), 25, 2, 30000};
  EXPECT_EQ(progress_text(current, previous), "frames 25  60.0 fps  800 kbit/s  keyframes 2");
}

}  // namespace
}  // namespace quorv::host
