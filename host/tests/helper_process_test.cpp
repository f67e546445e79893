// The helper as the host service meets it: a real process, started with inherited handles, judged by
// its exit status, its standard error and its log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "helper_connection.h"
#include "host_run.h"
#include "host_summary.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_file.h"

// The helper program under test, by its full path.
extern const char* const kHelperPath;

namespace quorv::host {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::create_output_file;
using testing_support::Inheritable;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempFile;

constexpr DWORD kPatienceMs = 30000;
// The default machine whose adapter has no hardware encoder: its vendor still selects the hardware
// transform, which is missing; with a retry window of 0 the start gives up after one attempt.
constexpr const char* kWorldWithoutHardwareEncoders = R"({
  "adapters": [{
    "description": "Stand-in display adapter", "vendor_id": 5140, "device_id": 140, "luid_low": 53921,
    "luid_high": 0, "hardware_encoders": [],
    "outputs": [{"device_name": "\\\\.\\DISPLAY1", "desktop": [0, 0, 1920, 1080], "refresh_hz": 60,
                 "hdr_supported": false, "hdr_enabled": false, "primary": true}]
  }],
  "windows": [{"title": "Program Manager", "rect": [0, 0, 1920, 1080], "visible": true}],
  "console_session": 1
})";
constexpr const char* kStartFailure =
    "WGC helper recorder start failed: Failed to start the recording process, reason: failed to create "
    "streaming HardwareMft encoder after 1 attempts over ~1ms (d3d_device=true): encoder backend HardwareMft "
    "is unavailable: no hardware H264 encoder MFT was registered (0x80004005)";

// Makes the helpers started while it lives see kWorldWithoutHardwareEncoders.
class WorldWithoutHardwareEncoders {
 public:
  WorldWithoutHardwareEncoders() { std::ofstream(file_.path()) << kWorldWithoutHardwareEncoders; }

 private:
  TempFile file_{"world.json"};
  ScopedEnv variable_{"WINSIM_WORLD", file_.path().string()};
};

struct Outcome {
  DWORD status = 0;
  std::string out;
  std::string err;
};

// Runs the helper with exactly these arguments; standard output and error go to files.
Outcome run(const std::vector<std::string>& arguments) {
  const TempFile out_file("out");
  const TempFile err_file("err");
  const OwnedHandle out = create_output_file(out_file.path(), Inheritable::Yes);
  const OwnedHandle err = create_output_file(err_file.path(), Inheritable::Yes);
  auto child = ChildProcess::start(kHelperPath, arguments, StandardHandles{out.get(), err.get()});
  EXPECT_TRUE(child) << child.error().chain();
  Outcome outcome;
  if (child) {
    auto status = child->wait(kPatienceMs);
    EXPECT_TRUE(status && *status) << "the helper did not exit";
    if (status && *status) outcome.status = **status;
  }
  outcome.out = read_file(out_file.path());
  outcome.err = read_file(err_file.path());
  return outcome;
}

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
  *out << c.name;
}

class HelperCommandLineError : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(HelperCommandLineError, IsReportedWithExitStatusOne) {
  const ScopedEnv no_colour("NO_COLOR", "1");
  const ScopedEnv filter("SPDLOG_LEVEL", std::nullopt);
  const Outcome outcome = run(GetParam().arguments);
  EXPECT_EQ(outcome.status, 1u);
  EXPECT_EQ(outcome.err, "Error: " + GetParam().message + "\n");
  EXPECT_THAT(outcome.out, HasSubstr("[quorv_wgc_helper] [info] quorv-wgc-helper starting\n"));
  EXPECT_THAT(outcome.out,
              HasSubstr("[quorv_wgc_helper] [error] quorv-wgc-helper failed: " + GetParam().message + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, HelperCommandLineError,
    ::testing::Values(
        CommandLineCase{"Nothing", {}, "missing --frame-write-handle"},
        CommandLineCase{"NoControlHandle", {"--frame-write-handle", "7"}, "missing --control-read-handle"},
        CommandLineCase{"UnknownOption",
                        {"--frame-write-handle", "7", "--control-read-handle", "8", "--verbose", "1"},
                        "unknown WGC helper argument '--verbose'"},
        CommandLineCase{"MissingValue",
                        {"--frame-write-handle", "7", "--control-read-handle", "8", "--fps"},
                        "missing value for --fps"},
        CommandLineCase{"HexHandle", {"--frame-write-handle", "0x1F4"}, "invalid digit found in string"},
        CommandLineCase{"NegativeHandle", {"--frame-write-handle", "-1"}, "invalid digit found in string"},
        CommandLineCase{
            "EmptyHandle", {"--frame-write-handle", ""}, "cannot parse integer from empty string"},
        CommandLineCase{"QpPastAByte", {"--qp", "256"}, "number too large to fit in target type"},
        CommandLineCase{"HdrInCapitals", {"--hdr", "TRUE"}, "provided string was not `true` or `false`"},
        CommandLineCase{"CodecWithDot", {"--codec", "H.264"}, "unsupported WGC helper codec 'h.264'"},
        CommandLineCase{
            "ChromaWithColons", {"--chroma-format", "4:4:4"}, "unsupported chroma format '4:4:4'"},
        CommandLineCase{"FrameHandleAllBitsSet",
                        {"--frame-write-handle", "18446744073709551615", "--control-read-handle", "8"},
                        "received invalid Windows handle"},
        CommandLineCase{"ControlHandleZero",
                        {"--frame-write-handle", "7", "--control-read-handle", "0"},
                        "received invalid Windows handle"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HelperProcess, ClosesTheControlPipeAndExitsWithStatusOneWhenCaptureCannotStart) {
  const ScopedEnv retry_window("QUORV_WINDOWS_RECORD_ENCODER_RETRY_TIMEOUT_MS", "0");
  const WorldWithoutHardwareEncoders world;
  const TempFile out_file("out");
  auto connection = [&] {
    const OwnedHandle out = create_output_file(out_file.path(), Inheritable::Yes);
    return HelperConnection::start(kHelperPath, {"--codec", "h264"}, StandardHandles{out.get(), out.get()});
  }();
  ASSERT_TRUE(connection) << connection.error().chain();
  auto frame = connection->read_frame();
  ASSERT_TRUE(frame) << frame.error().chain();
  EXPECT_FALSE(*frame) << "no packet is written";
  auto status = connection->process().wait(kPatienceMs);
  ASSERT_TRUE(status && *status);
  EXPECT_EQ(**status, 1u);
  EXPECT_FALSE(connection->send(encode::RequestKeyframe{})) << "the helper closed its control end";
  const std::string output = read_file(out_file.path());
  EXPECT_THAT(output, HasSubstr("quorv-wgc-helper failed: " + std::string(kStartFailure)));
  EXPECT_THAT(output, HasSubstr("Error: " + std::string(kStartFailure) + "\n"));
}

TEST(HelperProcess, TheReferenceHostReportsTheHelpersExitStatus) {
  const ScopedEnv retry_window("QUORV_WINDOWS_RECORD_ENCODER_RETRY_TIMEOUT_MS", "0");
  const WorldWithoutHardwareEncoders world;
  const TempFile out_file("out");
  const OwnedHandle out = create_output_file(out_file.path(), Inheritable::Yes);
  HostOptions options;
  options.helper_path = kHelperPath;
  options.duration_ms = 10000;
  options.helper_options = {"--codec", "h264"};
  auto report = run_host(options, StandardHandles{out.get(), out.get()});
  ASSERT_TRUE(report) << report.error().chain();
  EXPECT_EQ(report->helper_exit_status, 1u);
  EXPECT_EQ(report->stream.frames, 0u);
  EXPECT_EQ(report->read_error, std::nullopt);
  EXPECT_THAT(summarize(*report), HasSubstr("helper exit status: 1\nstream: H.264, SDR\nframes: 0"));
}

TEST(HelperProcess, WritesTheLogFileWithoutColoursAndLeavesStandardOutputEmpty) {
  const ScopedEnv retry_window("QUORV_WINDOWS_RECORD_ENCODER_RETRY_TIMEOUT_MS", "0");
  const TempFile log_file("helper.log");
  const std::string log_path = log_file.string();
  const ScopedEnv colour("NO_COLOR", std::nullopt);
  // The log file pair may sit after another option's value: options always come in pairs.
  const Outcome outcome = run({"--codec", "h264", "--log-file", log_path});
  EXPECT_EQ(outcome.status, 1u);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Error: missing --frame-write-handle\n");
  const std::string log = read_file(log_path);
  EXPECT_THAT(log, HasSubstr("[info] quorv-wgc-helper starting log_path=" + log_path + "\n"));
  EXPECT_THAT(log, HasSubstr("[error] quorv-wgc-helper failed: missing --frame-write-handle\n"));
  EXPECT_THAT(log, Not(HasSubstr("\x1b[")));
}

TEST(HelperProcess, TruncatesAnExistingLogFile) {
  const TempFile log_file("old.log");
  std::ofstream(log_file.path()) << std::string(10000, 'x');
  ASSERT_EQ(read_file(log_file.path()).size(), 10000u);
  run({"--log-file", log_file.string()});
  EXPECT_THAT(read_file(log_file.path()), Not(HasSubstr("xxxx")));
}

TEST(HelperProcess, FallsBackToStandardOutputWhenTheLogFileCannotBeCreated) {
  const ScopedEnv no_colour("NO_COLOR", "1");
  const Outcome outcome = run({"--log-file", "/nonexistent-folder/helper.log"});
  EXPECT_EQ(outcome.status, 1u);
  EXPECT_THAT(outcome.out, HasSubstr("[info] quorv-wgc-helper starting\n"));
  EXPECT_THAT(outcome.out, Not(HasSubstr("log_path")));
}

struct ColourCase {
  const char* name;
  std::optional<std::string> no_color;
  bool coloured;
};

void PrintTo(const ColourCase& c, std::ostream* out) {
  *out << c.name;
}

class HelperConsoleColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(HelperConsoleColour, IsOnUnlessNoColorIsSetAndNotEmpty) {
  const ScopedEnv colour("NO_COLOR", GetParam().no_color);
  const Outcome outcome = run({});
  EXPECT_EQ(outcome.out.find("\x1b[") != std::string::npos, GetParam().coloured) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(NoColor, HelperConsoleColour,
                         ::testing::Values(ColourCase{"Unset", std::nullopt, true},
                                           ColourCase{"Empty", "", true}, ColourCase{"Set", "1", false}),
                         [](const auto& test) { return std::string(test.param.name); });

struct FilterCase {
  const char* name;
  std::optional<std::string> filter;
  bool info_shown;
  bool error_shown;
};

void PrintTo(const FilterCase& c, std::ostream* out) {
  *out << c.name;
}

class HelperLogFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(HelperLogFilter, ShowsTheLinesTheFilterVariableLetsThrough) {
  const ScopedEnv no_colour("NO_COLOR", "1");
  const ScopedEnv filter("SPDLOG_LEVEL", GetParam().filter);
  const Outcome outcome = run({});
  EXPECT_EQ(outcome.out.find("quorv-wgc-helper starting") != std::string::npos, GetParam().info_shown);
  EXPECT_EQ(outcome.out.find("quorv-wgc-helper failed") != std::string::npos, GetParam().error_shown);
  EXPECT_EQ(outcome.err, "Error: missing --frame-write-handle\n") << "the report ignores the filter";
}

INSTANTIATE_TEST_SUITE_P(
    Filters, HelperLogFilter,
    ::testing::Values(FilterCase{"Unset", std::nullopt, true, true},
                      FilterCase{"Error", "error", false, true}, FilterCase{"Off", "off", false, false},
                      FilterCase{"HelperWarn", "quorv_wgc_helper=warn", false, true},
                      FilterCase{"HelperOffOthersInfo", "quorv_wgc_helper=off,info", false, false},
                      FilterCase{"OnlyAnotherTarget", "quorv_capture=trace", false, false},
                      FilterCase{"DebugButHelperError", "debug,quorv_wgc_helper=error", false, true},
                      // A value that does not parse falls back to "info" as a whole.
                      FilterCase{"UnknownLevel", "loud", true, true},
                      FilterCase{"UnknownLevelForTheHelper", "error,quorv_wgc_helper=loud", true, true}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv::host
