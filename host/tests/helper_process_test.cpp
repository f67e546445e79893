// The helper as the host service meets it: a real process, started with inherited handles, judged by
// its exit status, its standard error and its log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "helper_connection.h"
#include "host_run.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_file.h"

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
constexpr const char* kStartFailure =
    "WGC helper recorder start failed: Failed to start the recording process, reason: desktop capture is not "
    "available in this build (0x80004005)";

struct Outcome {
  DWORD status = 0;
  std::string out;
  std::string err;
};

class HelperProcess : public ::testing::Test {
 protected:
  // Runs the helper with exactly these arguments; standard output and error go to files.
  Outcome run(const std::vector<std::string>& arguments) {
    const TempFile out_file("out");
    const TempFile err_file("err");
    const OwnedHandle out = create_output_file(out_file.path(), Inheritable::Yes);
    const OwnedHandle err = create_output_file(err_file.path(), Inheritable::Yes);
    auto child = ChildProcess::start(QUORV_HELPER_PATH, arguments, StandardHandles{out.get(), err.get()});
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
};

struct CommandLineCase {
  std::vector<std::string> arguments;
  std::string message;
};

TEST_F(HelperProcess, ReportsEveryCommandLineErrorWithExitStatusOne) {
  const CommandLineCase cases[] = {
      {{}, "missing --frame-write-handle"},
      {{"--frame-write-handle", "7"}, "missing --control-read-handle"},
      {{"--frame-write-handle", "7", "--control-read-handle", "8", "--verbose", "1"},
       "unknown WGC helper argument '--verbose'"},
      {{"--frame-write-handle", "7", "--control-read-handle", "8", "--fps"}, "missing value for --fps"},
      {{"--frame-write-handle", "0x1F4"}, "invalid digit found in string"},
      {{"--frame-write-handle", "-1"}, "invalid digit found in string"},
      {{"--frame-write-handle", ""}, "cannot parse integer from empty string"},
      {{"--qp", "256"}, "number too large to fit in target type"},
      {{"--hdr", "TRUE"}, "provided string was not `true` or `false`"},
      {{"--codec", "H.264"}, "unsupported WGC helper codec 'h.264'"},
      {{"--chroma-format", "4:4:4"}, "unsupported chroma format '4:4:4'"},
      {{"--frame-write-handle", "18446744073709551615", "--control-read-handle", "8"},
       "received invalid Windows handle"},
      {{"--frame-write-handle", "7", "--control-read-handle", "0"}, "received invalid Windows handle"},
  };
  const ScopedEnv no_colour("NO_COLOR", "1");
  const ScopedEnv filter("SPDLOG_LEVEL", std::nullopt);
  for (const auto& each : cases) {
    SCOPED_TRACE(::testing::PrintToString(each.arguments));
    const Outcome outcome = run(each.arguments);
    EXPECT_EQ(outcome.status, 1u);
    EXPECT_EQ(outcome.err, "Error: " + each.message + "\n");
    EXPECT_THAT(outcome.out, HasSubstr("[quorv_wgc_helper] [info] quorv-wgc-helper starting\n"));
    EXPECT_THAT(outcome.out,
                HasSubstr("[quorv_wgc_helper] [error] quorv-wgc-helper failed: " + each.message + "\n"));
  }
}

TEST_F(HelperProcess, ClosesTheControlPipeAndExitsWithStatusOneWhenCaptureCannotStart) {
  const TempFile out_file("out");
  auto connection = [&] {
    const OwnedHandle out = create_output_file(out_file.path(), Inheritable::Yes);
    return HelperConnection::start(QUORV_HELPER_PATH, {"--codec", "h264"},
                                   StandardHandles{out.get(), out.get()});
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

TEST_F(HelperProcess, TheReferenceHostReportsTheHelpersExitStatus) {
  const TempFile out_file("out");
  const OwnedHandle out = create_output_file(out_file.path(), Inheritable::Yes);
  HostOptions options;
  options.helper_path = QUORV_HELPER_PATH;
  options.duration_ms = 10000;
  options.helper_options = {"--codec", "h264"};
  auto report = run_host(options, StandardHandles{out.get(), out.get()});
  ASSERT_TRUE(report) << report.error().chain();
  EXPECT_EQ(report->helper_exit_status, 1u);
  EXPECT_EQ(report->frames, 0u);
  EXPECT_EQ(report->read_error, std::nullopt);
  EXPECT_THAT(summarize(*report), HasSubstr("helper exit status: 1\nframes: 0"));
}

TEST_F(HelperProcess, WritesTheLogFileWithoutColoursAndLeavesStandardOutputEmpty) {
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

TEST_F(HelperProcess, TruncatesAnExistingLogFile) {
  const TempFile log_file("old.log");
  std::ofstream(log_file.path()) << std::string(10000, 'x');
  ASSERT_EQ(read_file(log_file.path()).size(), 10000u);
  run({"--log-file", log_file.string()});
  EXPECT_THAT(read_file(log_file.path()), Not(HasSubstr("xxxx")));
}

TEST_F(HelperProcess, FallsBackToStandardOutputWhenTheLogFileCannotBeCreated) {
  const ScopedEnv no_colour("NO_COLOR", "1");
  const Outcome outcome = run({"--log-file", "/nonexistent-folder/helper.log"});
  EXPECT_EQ(outcome.status, 1u);
  EXPECT_THAT(outcome.out, HasSubstr("[info] quorv-wgc-helper starting\n"));
  EXPECT_THAT(outcome.out, Not(HasSubstr("log_path")));
}

TEST_F(HelperProcess, ColoursConsoleLinesUnlessNoColorIsSet) {
  const struct {
    std::optional<std::string> no_color;
    bool coloured;
  } cases[] = {{std::nullopt, true}, {"", true}, {"1", false}};
  for (const auto& each : cases) {
    const ScopedEnv colour("NO_COLOR", each.no_color);
    const Outcome outcome = run({});
    EXPECT_EQ(outcome.out.find("\x1b[") != std::string::npos, each.coloured)
        << each.no_color.value_or("(unset)");
  }
}

TEST_F(HelperProcess, FiltersLogLinesByTheFilterVariable) {
  const struct {
    std::optional<std::string> filter;
    bool info_shown;
    bool error_shown;
  } cases[] = {
      {std::nullopt, true, true},
      {"error", false, true},
      {"off", false, false},
      {"quorv_wgc_helper=warn", false, true},
      {"quorv_wgc_helper=off,info", false, false},
      {"quorv_capture=trace", false, false},
      {"debug,quorv_wgc_helper=error", false, true},
      // A value that does not parse falls back to "info" as a whole.
      {"loud", true, true},
      {"error,quorv_wgc_helper=loud", true, true},
  };
  const ScopedEnv no_colour("NO_COLOR", "1");
  for (const auto& each : cases) {
    SCOPED_TRACE(each.filter.value_or("(unset)"));
    const ScopedEnv filter("SPDLOG_LEVEL", each.filter);
    const Outcome outcome = run({});
    EXPECT_EQ(outcome.out.find("quorv-wgc-helper starting") != std::string::npos, each.info_shown);
    EXPECT_EQ(outcome.out.find("quorv-wgc-helper failed") != std::string::npos, each.error_shown);
    EXPECT_EQ(outcome.err, "Error: missing --frame-write-handle\n") << "the report ignores the filter";
  }
}

}  // namespace
}  // namespace quorv::host
