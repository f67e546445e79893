// The reference host against the fake helper: one that breaks the frame protocol, and one that streams
// a known list of frames and logs the control messages it reads. A host that waits for the helper before
// closing its end of the frame pipe never returns, and ctest's time-out fails the test.

#include "host_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control_script.h"
#include "elementary_stream.h"
#include "fake_helper.h"
#include "host_summary.h"
#include "report_json.h"

// The fake helper program, by its full path.
extern const char* const kFakeHelperPath;

namespace quorv::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(HostRun, ClosesTheFramePipeOnAMalformedPacketSoTheHelperEndsInsteadOfBothWaiting) {
  HostOptions options;
  options.helper_path = kFakeHelperPath;
  // Far beyond the test's time-out: the run must not end because the host stopped waiting for frames.
  options.duration_ms = 3600000;
  auto report = run_host(options);
  ASSERT_TRUE(report) << report.error().chain();
  EXPECT_EQ(report->read_error, "failed to decode WGC IPC frame packet");
  EXPECT_EQ(report->stream.frames, 0u);
  EXPECT_EQ(report->helper_exit_status, static_cast<DWORD>(fake_helper::kFramePipeClosed))
      << "the helper must see its writes fail, not be stopped some other way";
  EXPECT_THAT(summarize(*report), HasSubstr("helper exit status: 23\n"));
  EXPECT_THAT(summarize(*report), HasSubstr("frame pipe: failed to decode WGC IPC frame packet\n"));
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

class StreamingHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("quorv_host_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(folder_);
    options_.helper_path = kFakeHelperPath;
    options_.duration_ms = 3600000;
    options_.stop_after_frames = kIndices.size();
    options_.helper_options = {"--fake-stream", "0,1,2,5,6,7,8,9,12", "--fake-control-log",
                               (folder_ / "controls.log").string()};
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  HostReport run() {
    auto report = run_host(options_);
    EXPECT_TRUE(report) << report.error().chain();
    return report ? std::move(*report) : HostReport{};
  }

  static constexpr std::array<std::uint64_t, 9> kIndices = {0, 1, 2, 5, 6, 7, 8, 9, 12};
  std::filesystem::path folder_;
  HostOptions options_;
};

TEST_F(StreamingHelper, SendsEveryScheduledMessageAtItsFrame) {
  for (const char* text :
       {"0:keyframe", "3:bitrate:2000000", "0ms:qp:30", "3:ltr", "9:interval:2", "10:keyframe"})
    options_.controls.push_back(*parse_scheduled_control(text));
  const HostReport report = run();
  EXPECT_EQ(report.helper_exit_status, static_cast<DWORD>(fake_helper::kStreamed));

  // Frame-triggered messages leave right after their frame; the timed one some time after the first.
  std::vector<std::string> by_frame;
  std::optional<std::uint64_t> timed_at;
  for (const auto& sent : report.controls_sent) {
    if (sent.scheduled.trigger.kind == ControlTrigger::Kind::AfterFirstFrameMs) {
      timed_at = sent.at_frame;
      EXPECT_TRUE(sent.after_first_frame);
      continue;
    }
    by_frame.push_back(std::to_string(sent.at_frame) + ": " + describe_control(sent.scheduled.control));
  }
  EXPECT_THAT(by_frame, ElementsAre("0: keyframe", "3: bitrate:2000000", "3: ltr", "9: interval:2"));
  ASSERT_TRUE(timed_at);
  EXPECT_GE(*timed_at, 1u);
  // The frame limit closed the control pipe before the tenth frame.
  ASSERT_EQ(report.controls_not_sent.size(), 1u);
  EXPECT_EQ(describe_scheduled_control(report.controls_not_sent[0]), "10:keyframe");
  EXPECT_EQ(report.control_error, std::nullopt);

  // The helper read the frame-triggered messages in their order, each after its frame had gone out.
  std::vector<std::string> received;
  for (const auto& line : lines_of(folder_ / "controls.log")) {
    if (!line.starts_with("after ")) continue;
    const auto colon = line.find(':');
    const std::string message = line.substr(colon + 2);
    const std::uint64_t after = std::stoull(line.substr(6, colon - 6));
    if (message == "qp:30") {
      EXPECT_GE(after, 1u);
      continue;
    }
    const auto sent =
        std::find_if(report.controls_sent.begin(), report.controls_sent.end(),
                     [&](const auto& s) { return describe_control(s.scheduled.control) == message; });
    ASSERT_NE(sent, report.controls_sent.end()) << line;
    EXPECT_GE(after, sent->at_frame) << line;
    received.push_back(message);
  }
  EXPECT_THAT(received, ElementsAre("keyframe", "bitrate:2000000", "ltr", "interval:2"));
}

TEST_F(StreamingHelper, WritesTheStreamAsAnnexBAndReportsEveryFrame) {
  options_.stream_path = (folder_ / "stream.h264").string();
  options_.environment = {{fake_helper::kMarkVariable, "set by --env"}};
  const HostReport report = run();
  EXPECT_EQ(report.helper_exit_status, static_cast<DWORD>(fake_helper::kStreamed));
  EXPECT_EQ(host_exit_status(report), fake_helper::kStreamed);
  EXPECT_EQ(report.helper_terminated_after_ms, std::nullopt);
  EXPECT_EQ(report.output_error, std::nullopt);

  std::vector<std::uint8_t> expected;
  std::uint64_t keyframes = 0;
  for (std::size_t k = 0; k < kIndices.size(); ++k) {
    const auto frame = fake_helper::stream_frame(kIndices[k], k == 0);
    if (frame.codec_config)
      expected.insert(expected.end(), frame.codec_config->begin(), frame.codec_config->end());
    expected.insert(expected.end(), frame.data->begin(), frame.data->end());
    keyframes += frame.keyframe ? 1 : 0;
  }
  EXPECT_EQ(bytes_of(folder_ / "stream.h264"), expected);

  const auto json = report_json(report);
  EXPECT_EQ(json["frames"], kIndices.size());
  EXPECT_EQ(json["keyframes"], keyframes);
  EXPECT_EQ(json["bytes"], expected.size());
  EXPECT_EQ(json["gaps"], nlohmann::json::parse(R"([{"first": 3, "last": 4}, {"first": 10, "last": 11}])"));
  EXPECT_EQ(json["capability_names"],
            nlohmann::json::parse(R"(["keyframe_requests", "rate_control_changes"])"));
  EXPECT_EQ(json["first_frame"], nlohmann::json::parse(R"({"keyframe": true, "codec_config": true})"));
  ASSERT_EQ(json["frame_records"].size(), kIndices.size());
  for (std::size_t k = 0; k < kIndices.size(); ++k) {
    const auto frame = fake_helper::stream_frame(kIndices[k], k == 0);
    const auto& record = json["frame_records"][k];
    EXPECT_EQ(record["index"], kIndices[k]);
    EXPECT_EQ(record["size"], frame.data->size() + (frame.codec_config ? frame.codec_config->size() : 0));
    EXPECT_EQ(record["keyframe"], frame.keyframe);
    EXPECT_EQ(record["pts_us"], frame.pts_us);
  }
  const std::string summary = summarize(report);
  EXPECT_THAT(summary, HasSubstr("frame index gaps: 3-4, 10-11\n"));
  EXPECT_THAT(summary, HasSubstr("capabilities: keyframe_requests rate_control_changes (0x000000A0)\n"));
  EXPECT_THAT(summary, HasSubstr("first frame: index 0, keyframe yes, codec config yes\n"));

  // --env reached the helper's environment, and only the helper's.
  EXPECT_THAT(lines_of(folder_ / "controls.log"), ::testing::Contains("mark: set by --env"));
  EXPECT_EQ(GetEnvironmentVariableW(TEXT("QUORV_FAKE_HELPER_MARK"), nullptr, 0), 0u);
}

// A helper that hangs once the control pipe is closed (with its frame pipe still open) must not hang the
// host: after the exit wait the host terminates it, still reports the stream, and exits with its own
// status.
TEST_F(StreamingHelper, TerminatesAHelperThatDoesNotExitAfterTheControlPipeCloses) {
  options_.helper_options.insert(options_.helper_options.end(), {"--fake-hang-at-exit", "1"});
  options_.exit_wait_ms = 300;
  const HostReport report = run();
  EXPECT_EQ(report.helper_terminated_after_ms, 300u);
  EXPECT_EQ(report.helper_exit_status, static_cast<DWORD>(kTerminatedHelperExitCode));
  EXPECT_EQ(host_exit_status(report), kHelperDidNotExit);
  EXPECT_EQ(report.stream.frames, kIndices.size());
  EXPECT_THAT(summarize(report), HasSubstr("helper did not exit within 300 ms after the control pipe closed; "
                                           "terminated with exit status 1\n"));
  EXPECT_EQ(report_json(report)["helper_terminated_after_ms"], 300);
}

TEST_F(StreamingHelper, RefusesAnOutputItCannotCreateBeforeStartingTheHelper) {
  options_.stream_path = (folder_ / "no such folder" / "stream.h264").string();
  auto report = run_host(options_);
  ASSERT_FALSE(report);
  EXPECT_THAT(report.error().chain(), HasSubstr("creating " + *options_.stream_path + " failed"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "controls.log")) << "the helper must not have run";
}

}  // namespace
}  // namespace quorv::host
