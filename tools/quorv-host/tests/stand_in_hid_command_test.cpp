// The real `quorv-host hid` as a process against the stand-in: the default world installs the gamepad
// driver lying beside the program with its virtual HID control device, and Windows' HID class above every
// virtual HID device, which logs what it read and the outcome of each operation it sent on stderr.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "environment_block.h"
#include "hid_demo.h"
#include "program_runs.h"

extern const char* const kQuorvHostPath;

namespace quorv::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The HID class's lines among the run's stderr, in order.
std::vector<std::string> hid_class_lines(const std::string& errors) {
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(errors)) {
    if (line.starts_with("winsim: HID class: ")) lines.push_back(line.substr(19));
  }
  return lines;
}

std::string temp_file(const std::string& name, const std::string& content) {
  const std::string path = ::testing::TempDir() + "hid_command_test_" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// A machine with the gamepad driver beside quorv-host, its HID control device, and a HID class with these
// operations.
std::vector<WCHAR> world_with_hid_class(const std::string& name, const std::string& operations) {
  const auto image = std::filesystem::path(kQuorvHostPath).parent_path() / "QuorvGamepad.so";
  const std::string world = temp_file(name + ".json", R"({"adapters": [], "windows": [], "console_session": 1,
      "drivers": [{"service": "QuorvGamepad", "image": ")" +
                                                          image.string() + R"(",
                   "devices": [["ROOT\\QuorvGamepadHid"]]}],
      "vhf_hid_class": {"operations": [)" + operations + "]}}");
  auto environment = environment_block_with({{"WINSIM_WORLD", world}});
  EXPECT_TRUE(environment) << environment.error().chain();
  return environment ? std::move(*environment) : std::vector<WCHAR>{};
}

TEST(HidCommand, DemoAnswersTheHidClassAndFeedsItReports) {
  const Outcome run = run_to_end(kQuorvHostPath, {"hid", "--demo"});
  ASSERT_EQ(run.status, 0u) << run.err;
  const auto lines = lines_of(run.out);
  EXPECT_THAT(lines, IsSupersetOf(std::vector<std::string>{
                         "device 1234:5678 version 0x0100 started",
                         "operation 0x80000001 get-feature report 3 length 3",
                         "answer 0x80000001 ok [03 0a 00]",
                         "operation 0x80000002 set-feature report 3 length 3 [03 10 20]",
                         "answer 0x80000002 ok",
                         "operation 0x80000003 write report 2 length 2 [02 01]",
                         "answer 0x80000003 ok",
                         "operation 0x80000004 get-input report 1 length 5",
                         "answer 0x80000004 ok [01 00 00 00 00]",
                         "input at 0ms [01 00 05 fb 00]",
                         "input at 20ms [01 01 00 00 00]",
                         "input at 40ms [01 00 00 00 01]",
                         "device removed",
                     }));
  EXPECT_EQ(lines.back(), "sent 3 input reports, answered 4 operations");
  EXPECT_THAT(hid_class_lines(run.err),
              IsSupersetOf(std::vector<std::string>{
                  "get feature 3 of 3 bytes: status 0x00000000, got [03 0a 00]",
                  "set feature 3 [03 10 20]: status 0x00000000", "output report 2 [02 01]: status 0x00000000",
                  "get input report 1 of 5 bytes: status 0x00000000, got [01 00 00 00 00]",
                  "input report 1 [01 00 05 fb 00]", "input report 1 [01 01 00 00 00]",
                  "input report 1 [01 00 00 00 01]"}));
}

// The demo's descriptor from a file, and rules that answer short, long and with a failure: Windows gets
// what the driver makes of them.
TEST(HidCommand, RulesReachTheHidClassAsTheDriverCutsAndFillsThem) {
  const std::string descriptor =
      temp_file("descriptor.bin", std::string(kHidDemoDescriptor.begin(), kHidDemoDescriptor.end()));
  const std::string rules = temp_file("rules.txt",
                                      "get-feature 3 ok 03 aa\n"
                                      "get-input 1 ok 01 02 03 04 05 06 07\n"
                                      "set-feature 3 0xC00000BB\n");
  auto environment = world_with_hid_class("rules", R"(
      {"type": "get_feature", "report_id": 3, "length": 3},
      {"type": "get_input_report", "report_id": 1, "length": 5},
      {"type": "set_feature", "report_id": 3, "bytes": [3, 16, 32]},
      {"type": "get_feature", "report_id": 9, "length": 2},
      {"type": "write_report", "report_id": 2, "bytes": [2, 1]},
      {"type": "get_feature", "report_id": 3, "length": 1})");
  const Outcome run =
      run_to_end(kQuorvHostPath,
                 {"hid", "--descriptor", descriptor, "--rules", rules, "--operations",
                  "get-feature,set-feature,write,input-on-demand", "--vendor", "0x045e", "--answers", "5"},
                 std::move(environment));
  ASSERT_EQ(run.status, 0u) << run.err;
  EXPECT_THAT(lines_of(run.out), IsSupersetOf(std::vector<std::string>{
                                     "device 045e:5678 version 0x0100 started",
                                     "answer 0x80000001 ok [03 aa]",
                                     "answer 0x80000002 ok [01 02 03 04 05 06 07]",
                                     "answer 0x80000003 status 0xC00000BB",
                                     "operation 0x80000005 write report 2 length 2 [02 01]",
                                     "answer 0x80000005 ok",
                                     "operation 0x80000006 get-feature report 3 length 1",
                                     "answer 0x80000006 ok [03 aa]",
                                     "sent 0 input reports, answered 5 operations",
                                 }));
  // Report 9 is not declared: the driver fails it before the host sees it.
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("report 9")));
  EXPECT_THAT(
      hid_class_lines(run.err),
      ElementsAre("get feature 3 of 3 bytes: status 0x00000000, got [03 aa 00]",
                  "get input report 1 of 5 bytes: status 0x00000000, got [01 02 03 04 05]",
                  "set feature 3 [03 10 20]: status 0xC00000BB",
                  "get feature 9 of 2 bytes: status 0xC0000001", "output report 2 [02 01]: status 0x00000000",
                  "get feature 3 of 1 bytes: status 0x00000000, got [03]"));
}

// Without input on demand the script's reports are written; a device without operations refuses the HID
// class's.
TEST(HidCommand, WritesTheScriptsReportsAndEndsWithIt) {
  const std::string descriptor = temp_file(
      "descriptor.txt", "# the demo's mouse\n" + [] {
        std::string text;
        for (const std::uint8_t byte : kHidDemoDescriptor) {
          char digits[4];
          std::snprintf(digits, sizeof(digits), "%02X ", byte);
          text += digits;
        }
        return text;
      }() + "\n");
  const std::string script = temp_file("script.txt", "at 0ms 01 00 01 01 00\nat 10ms 0100ff0000\n");
  auto environment =
      world_with_hid_class("written", R"({"type": "get_feature", "report_id": 3, "length": 3})");
  const Outcome run = run_to_end(
      kQuorvHostPath, {"hid", "--descriptor-hex", descriptor, "--script", script, "--operations", "none"},
      std::move(environment));
  ASSERT_EQ(run.status, 0u) << run.err;
  EXPECT_THAT(lines_of(run.out),
              ElementsAre("device 1234:5678 version 0x0100 started", "input at 0ms [01 00 01 01 00]",
                          "input at 10ms [01 00 ff 00 00]", "device removed",
                          "sent 2 input reports, answered 0 operations"));
  EXPECT_THAT(hid_class_lines(run.err),
              IsSupersetOf(std::vector<std::string>{"input report 1 [01 00 01 01 00]",
                                                    "input report 1 [01 00 ff 00 00]",
                                                    "get feature 3 of 3 bytes: status 0xC00000BB"}));
}

class RefusedHidRuns : public ::testing::TestWithParam<RefusedRun> {};

TEST_P(RefusedHidRuns, EndWithStatusTwoAndTheReason) {
  std::vector<std::string> arguments = GetParam().arguments;
  // "@NAME:CONTENT" stands for a file with that content.
  for (std::string& argument : arguments) {
    if (!argument.starts_with('@')) continue;
    const std::size_t colon = argument.find(':');
    argument = temp_file(argument.substr(1, colon - 1), argument.substr(colon + 1));
  }
  const Outcome run = run_to_end(kQuorvHostPath, arguments);
  EXPECT_EQ(run.status, 2u);
  EXPECT_THAT(run.err, HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedHidRuns,
    ::testing::Values(
        RefusedRun{"BadOption", {"hid", "--vendor", "x"}, "quorv-host hid: invalid value 'x' for --vendor"},
        RefusedRun{"MissingDescriptor",
                   {"hid", "--descriptor", "/nonexistent/descriptor"},
                   "/nonexistent/descriptor"},
        RefusedRun{"EmptyDescriptor", {"hid", "--descriptor", "@empty:"}, "the report descriptor is empty"},
        RefusedRun{"BadHexDescriptor",
                   {"hid", "--descriptor-hex", "@bad_hex:05 01\n09 0\n"},
                   "line 2: invalid bytes '0' (expected hex pairs like 0a ff)"},
        RefusedRun{"BadScript",
                   {"hid", "--descriptor", "@d1:\x05\x01", "--script", "@bad_script:at 1 01"},
                   "line 1: invalid time '1'"},
        RefusedRun{"BadRules",
                   {"hid", "--descriptor", "@d2:\x05\x01", "--rules", "@bad_rules:write 1"},
                   "line 1: expected 'TYPE REPORT_ID STATUS [BYTES]'"},
        // A Pop with nothing pushed: the driver's descriptor parser refuses it.
        RefusedRun{"DescriptorTheDriverRefuses",
                   {"hid", "--descriptor", "@pop_at_depth_0:\xB4"},
                   "DeviceIoControl(IOCTL_QUORV_HID_SET_REPORT_DESCRIPTOR) failed with NTSTATUS 0xC000000D"},
        // Reports outside any collection: the driver takes the descriptor and VHF starts the device, but
        // Windows' HID class, finding no top-level application collection, fails the device's start.
        RefusedRun{"DescriptorTheHidClassRefuses",
                   {"hid", "--descriptor", "@no_collection:\x75\x08\x95\x02\x81\x02"},
                   "quorv-host hid: device 1234:5678 failed to start: Windows' HID class shows none of its "
                   "collections 3000 ms after the start"}),
    [](const auto& each) { return std::string(each.param.name); });

TEST(HidCommand, WithoutTheDriverEndsWithStatusTwo) {
  const std::string world =
      temp_file("no_driver.json", R"({"adapters": [], "windows": [], "console_session": 1})");
  auto environment = environment_block_with({{"WINSIM_WORLD", world}});
  ASSERT_TRUE(environment) << environment.error().chain();
  const Outcome run = run_to_end(kQuorvHostPath, {"hid", "--demo"}, std::move(*environment));
  EXPECT_EQ(run.status, 2u);
  EXPECT_THAT(run.err, HasSubstr("quorv-host hid: CreateFileW(\\\\.\\QuorvGamepad) failed: "));
}

}  // namespace
}  // namespace quorv::host
