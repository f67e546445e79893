// The real `quorv-host gamepad` as a process against the stand-in's default world, which installs the
// gamepad driver lying beside the program and binds the XUSB class driver to its pads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <platform/pipe_pair.h>
#include <platform/win32.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "environment_block.h"
#include "gamepad_script.h"
#include "program_runs.h"

extern const char* const kQuorvHostPath;

namespace quorv::host {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;

struct HostRun {
  DWORD exit_code = 0;
  std::vector<std::string> lines;
  std::string errors;
};

std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

HostRun run_host(const std::vector<std::string>& arguments, std::vector<WCHAR> environment = {}) {
  HostRun run;
  auto out = CreatePipePair(PipeInheritance::WriteEnd);
  auto err = CreatePipePair(PipeInheritance::WriteEnd);
  EXPECT_TRUE(out && err);
  if (!out || !err) return run;
  auto child = ChildProcess::start(kQuorvHostPath, arguments, {out->write.get(), err->write.get()},
                                   std::move(environment));
  EXPECT_TRUE(child) << child.error().chain();
  if (!child) return run;
  out->write.reset();
  err->write.reset();
  // The output is a few kilobytes at most, well within a pipe's buffer, so stdout is read first.
  std::istringstream lines(read_all(out->read.get()));
  run.errors = read_all(err->read.get());
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  auto ended = child->wait(60000);
  EXPECT_TRUE(ended && *ended) << "quorv-host did not end";
  if (ended && *ended) run.exit_code = **ended;
  return run;
}

TEST(GamepadCommand, DemoShowsTheRoundTripWithTheClassDriver) {
  const HostRun run = run_host({"gamepad", "--demo", "--pads", "2", "--duration", "100"});
  ASSERT_EQ(run.exit_code, 0u) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_THAT(run.lines, Contains(::testing::StartsWith("bus \\\\?\\ROOT#")));
  EXPECT_THAT(run.lines, IsSupersetOf(std::vector<std::string>{
                             "pad 1 plugged in", "pad 2 plugged in", "pad 1 led 0", "pad 2 led 1",
                             "pad 1 rumble large 64 small 192", "pad 2 rumble large 64 small 192",
                             "pad 1 report at 0ms " + describe_report(gamepad_pattern(2, 100)[0].report),
                             "pad 1 unplugged", "pad 2 unplugged", "sent 4 reports to 2 pads"}));
  // The class driver's commands arrive before the demo sends its first report.
  const auto led = std::ranges::find(run.lines, "pad 2 led 1");
  const auto first_report = std::ranges::find_if(
      run.lines, [](const std::string& line) { return line.starts_with("pad 1 report"); });
  EXPECT_LT(led, first_report);
  EXPECT_EQ(run.lines.back(), "sent 4 reports to 2 pads");
}

TEST(GamepadCommand, SendsAScriptsReportsToTheirPads) {
  const std::string script = ::testing::TempDir() + "gamepad_command_test_script.txt";
  std::ofstream(script) << "# two pads\nat 0ms pad 2 buttons 0x1000 rt 255\nat 20ms pad 1 lx -32768\n";
  const HostRun run = run_host({"gamepad", "--pads", "2", "--script", script, "--duration", "50"});
  ASSERT_EQ(run.exit_code, 0u) << run.errors;
  EXPECT_THAT(run.lines, IsSupersetOf(std::vector<std::string>{
                             "pad 2 report at 0ms buttons 0x1000 lt 0 rt 255 lx 0 ly 0 rx 0 ry 0",
                             "pad 1 report at 20ms buttons 0x0000 lt 0 rt 0 lx -32768 ly 0 rx 0 ry 0",
                             "sent 2 reports to 2 pads"}));
}

// A machine without the default world's driver, or whose setupapi refuses.
struct BrokenMachine {
  const char* name;
  const char* world;
  const char* message;
};

class BrokenMachines : public ::testing::TestWithParam<BrokenMachine> {};

TEST_P(BrokenMachines, EndWithStatusTwoAndTheFailingCall) {
  const std::string world = ::testing::TempDir() + "gamepad_command_test_" + GetParam().name + ".json";
  std::ofstream(world) << GetParam().world;
  auto environment = environment_block_with({{"WINSIM_WORLD", world}});
  ASSERT_TRUE(environment) << environment.error().chain();
  const HostRun run = run_host({"gamepad", "--pattern"}, std::move(*environment));
  EXPECT_EQ(run.exit_code, 2u);
  EXPECT_THAT(run.errors, ::testing::HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Worlds, BrokenMachines,
                         ::testing::Values(
                             BrokenMachine{
                                 "NoDriver", R"({"adapters": [], "windows": [], "console_session": 1})",
                                 "no gamepad bus is installed: no device interface of its class is present"},
                             BrokenMachine{"SetupApiRefuses",
                                           R"({"adapters": [], "windows": [], "console_session": 1,
                          "failing_calls": [{"call": "SetupDiGetClassDevsW", "error": 5}]})",
                                           "SetupDiGetClassDevsW failed: Access is denied. (os error 5)"}),
                         [](const auto& each) { return std::string(each.param.name); });

class RefusedRuns : public ::testing::TestWithParam<RefusedRun> {};

TEST_P(RefusedRuns, EndWithStatusTwoAndTheReason) {
  std::vector<std::string> arguments = GetParam().arguments;
  if (arguments.back() == "@pad2") {
    arguments.back() = ::testing::TempDir() + "gamepad_command_test_pad2.txt";
    std::ofstream(arguments.back()) << "at 0ms pad 2\n";
  }
  const HostRun run = run_host(arguments);
  EXPECT_EQ(run.exit_code, 2u);
  EXPECT_THAT(run.errors, ::testing::HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedRuns,
    ::testing::Values(
        RefusedRun{"BadOption", {"gamepad", "--pads", "5"}, "invalid value '5' for --pads"},
        RefusedRun{"MissingScript", {"gamepad", "--script", "/nonexistent/script"}, "/nonexistent/script"},
        RefusedRun{
            "ScriptPadBeyondPads", {"gamepad", "--script", "@pad2"}, "a report for pad 2, but --pads is 1"}),
    [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace quorv::host
