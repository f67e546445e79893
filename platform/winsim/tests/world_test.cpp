/*
 * Tests the world description. ParseWorld reads a JSON document into a World or returns error text
 * that starts with the path of the bad member, and the helpers below change one member of the
 * complete document kGood to reach each rule. It also checks DefaultWorld, and the monitor handles
 * that WorldMonitorValue and WorldOutputOfMonitor give out for outputs of the current world.
 * SetWorld is checked too: it replaces that world and queues the world's failing calls as call
 * scripts. The last suite loads the world from the file named by kWorldVariable, in a child
 * process per case, and tests that call SetWorld clear the scripts before ending because they
 * outlive the test.
 */
#include "platform/sim/world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sim/call_script.h"

namespace winsim {
namespace {

using ::testing::HasSubstr;

// A complete world; the cases below change one thing in it.
constexpr const char* kGood = R"({
  "adapters": [{
    "description": "Test adapter", "vendor_id": 4318, "device_id": 7937, "luid_low": 42, "luid_high": -1,
    "outputs": [
      {"device_name": "\\\\.\\DISPLAY1", "desktop": [0, 0, 2560, 1440], "refresh_hz": 144,
       "hdr_supported": true, "hdr_enabled": true, "primary": true},
      {"device_name": "\\\\.\\DISPLAY2", "desktop": [-1920, 0, 0, 1080], "refresh_hz": 59.94,
       "hdr_supported": false, "hdr_enabled": false, "primary": false, "active": false}]
  }],
  "windows": [
    {"title": "Editor \u00e9", "rect": [10, 20, 810, 620], "visible": true},
    {"title": "", "rect": [0, 0, 0, 0], "visible": false}],
  "console_session": 2,
  "failing_calls": [{"call": "EnumWindows", "error": 5}, {"call": "WriteFile", "error": 232, "nth": 3}]
})";

// The World that kGood must parse to, field by field. The first output gives six values and leaves
// the next to its default, which matches kGood, where that output has no "active" key.
World good_world() {
  World world;
  world.adapters.push_back(WorldAdapter{
      .description = "Test adapter",
      .vendor_id = 4318,
      .device_id = 7937,
      .luid_low = 42,
      .luid_high = -1,
      .outputs = {WorldOutput{"\\\\.\\DISPLAY1", {0, 0, 2560, 1440}, 144, true, true, true},
                  WorldOutput{"\\\\.\\DISPLAY2", {-1920, 0, 0, 1080}, 59.94, false, false, false, false}}});
  world.windows = {WorldWindow{"Editor \xC3\xA9", {10, 20, 810, 620}, true},
                   WorldWindow{"", {0, 0, 0, 0}, false}};
  world.console_session = 2;
  // The EnumWindows entry in kGood gives no "nth", so it is read as 1.
  world.failing_calls = {WorldFailingCall{"EnumWindows", 5, 1}, WorldFailingCall{"WriteFile", 232, 3}};
  return world;
}

// `kGood` with its first `from` replaced by `to`.
std::string good_with(const std::string& from, const std::string& to) {
  std::string document = kGood;
  const auto at = document.find(from);
  // A `from` that kGood lacks fails the calling test here instead of silently leaving the document
  // whole.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) document.replace(at, from.size(), to);
  return document;
}

TEST(ParseWorld, ReadsEveryField) {
  const auto world = ParseWorld(kGood);
  // The result tests true on success, and error() gives the refusal text, which is printed if the
  // assertion fails.
  ASSERT_TRUE(world) << world.error();
  EXPECT_EQ(*world, good_world());
}

TEST(ParseWorld, NullConsoleSessionMeansNone) {
  const auto world = ParseWorld(good_with(R"("console_session": 2)", R"("console_session": null)"));
  ASSERT_TRUE(world) << world.error();
  EXPECT_EQ(world->console_session, std::nullopt);
}

TEST(ParseWorld, FailingCallsMayBeLeftOut) {
  std::string document = kGood;
  // "failing_calls" is the last member, so cutting from the comma before it and closing the object
  // drops it without leaving a trailing comma.
  const auto from = document.find(R"(,
  "failing_calls")");
  document = document.substr(0, from) + "}";
  const auto world = ParseWorld(document);
  ASSERT_TRUE(world) << world.error();
  EXPECT_TRUE(world->failing_calls.empty());
}

// One set of extra top-level members, together with the drivers and class driver they should parse
// to.
struct DriverCase {
  const char* name;
  const char* members;  // put before "console_session"
  std::vector<WorldDriver> drivers;
  std::optional<WorldXusbClassDriver> xusb_class_driver;
};

class InstalledDrivers : public ::testing::TestWithParam<DriverCase> {};

TEST_P(InstalledDrivers, AreReadWithTheClassDriverTheyImply) {
  // Splices the case's members in front of the "console_session" key and leaves the rest of kGood
  // as it is.
  const auto world =
      ParseWorld(good_with("\"console_session\"", std::string(GetParam().members) + "\"console_session\""));
  ASSERT_TRUE(world) << world.error();
  EXPECT_EQ(world->drivers, GetParam().drivers);
  EXPECT_EQ(world->xusb_class_driver, GetParam().xusb_class_driver);
}

// The driver that kBusDriverJson describes: a service name, an image path, and a list of devices,
// each a list of hardware IDs.
const WorldDriver kBusDriver{
    "QuorvGamepad", "/opt/QuorvGamepad.so", {{"ROOT\\QuorvGamepadXusb", "ROOT\\Other"}}};
// Ends in ", " so it can be spliced before another key. Its doubled backslashes give, in JSON, the
// same single backslash as the C++ escapes above.
constexpr const char* kBusDriverJson =
    R"("drivers": [{"service": "QuorvGamepad", "image": "/opt/QuorvGamepad.so",
                    "devices": [["ROOT\\QuorvGamepadXusb", "ROOT\\Other"]]}], )";

// Listing a driver alone brings a default class driver. Setting "xusb_class_driver" to false drops
// it even with a driver, true gives the default without one, and an object can set the
// start_rumble pair.
INSTANTIATE_TEST_SUITE_P(
    Documents, InstalledDrivers,
    ::testing::Values(
        DriverCase{"NoneByDefault", "", {}, std::nullopt},
        DriverCase{"DriverBringsTheClassDriver", kBusDriverJson, {kBusDriver}, WorldXusbClassDriver{}},
        DriverCase{"ClassDriverTurnedOff",
                   "\"xusb_class_driver\": false, \"drivers\": [{\"service\": \"QuorvGamepad\", "
                   "\"image\": \"/opt/QuorvGamepad.so\", \"devices\": [[\"ROOT\\\\QuorvGamepadXusb\", "
                   "\"ROOT\\\\Other\"]]}], ",
                   {kBusDriver},
                   std::nullopt},
        DriverCase{"ClassDriverThatRumbles",
                   R"("xusb_class_driver": {"start_rumble": [64, 192]}, )",
                   {},
                   WorldXusbClassDriver{std::array<std::uint8_t, 2>{64, 192}}},
        DriverCase{
            "ClassDriverWithoutADriver", R"("xusb_class_driver": true, )", {}, WorldXusbClassDriver{}}),
    [](const auto& each) { return std::string(each.param.name); });

// Members spliced before "console_session", and the HID class they should parse to.
struct HidClassCase {
  const char* name;
  const char* members;  // put before "console_session"
  std::optional<WorldVhfHidClass> hid_class;
};

class VhfHidClasses : public ::testing::TestWithParam<HidClassCase> {};

TEST_P(VhfHidClasses, AreReadWithTheirOperations) {
  const auto world =
      ParseWorld(good_with("\"console_session\"", std::string(GetParam().members) + "\"console_session\""));
  ASSERT_TRUE(world) << world.error();
  EXPECT_EQ(world->vhf_hid_class, GetParam().hid_class);
}

// Unlike the class driver above, a listed driver brings no HID class. For set_feature and
// write_report the length comes from the count of bytes, 2 and 0 here, while get operations give a
// length and no bytes; report ID 255 and length 65535 are the largest values the ranges allow.
INSTANTIATE_TEST_SUITE_P(
    Documents, VhfHidClasses,
    ::testing::Values(
        HidClassCase{"NoneByDefaultEvenWithDrivers", kBusDriverJson, std::nullopt},
        HidClassCase{"TrueIsTheDefaultScript", R"("vhf_hid_class": true, )", DefaultVhfHidClass()},
        HidClassCase{"FalseIsNone", R"("vhf_hid_class": false, )", std::nullopt},
        HidClassCase{"OnlyReading", R"("vhf_hid_class": {"operations": []}, )", WorldVhfHidClass{}},
        HidClassCase{"EveryType",
                     R"("vhf_hid_class": {"operations": [
                         {"type": "get_feature", "report_id": 3, "length": 9},
                         {"type": "set_feature", "report_id": 3, "bytes": [3, 255]},
                         {"type": "write_report", "report_id": 0, "bytes": []},
                         {"type": "get_input_report", "report_id": 255, "length": 65535}]}, )",
                     WorldVhfHidClass{{{WorldHidOperationType::GetFeature, 3, 9, {}},
                                       {WorldHidOperationType::SetFeature, 3, 2, {3, 255}},
                                       {WorldHidOperationType::WriteReport, 0, 0, {}},
                                       {WorldHidOperationType::GetInputReport, 255, 65535, {}}}}}),
    [](const auto& each) { return std::string(each.param.name); });

// A document that must be refused, and a piece of its error text.
struct BadCase {
  const char* name;
  std::string document;
  const char* reason;  // what the error text contains
};

// Prints only the name, since the documents are long.
void PrintTo(const BadCase& c, std::ostream* out) {
  *out << c.name;
}

class BadWorlds : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadWorlds, AreRefusedWithTheirReason) {
  const auto world = ParseWorld(GetParam().document);
  // A refused document must yield no World at all.
  ASSERT_FALSE(world);
  // Only a substring is matched, so each case names just the part of the message it is about.
  EXPECT_THAT(world.error(), HasSubstr(GetParam().reason));
}

// Error texts start with the path of the bad member, such as adapters[0].outputs[1], followed by
// the rule. The cases cover syntax, the top-level type, unknown and misspelled keys, missing keys
// and wrong JSON types. They also cover integer ranges: 65536 is one past 16 bits, and 2147483648
// and 4294967296 are 2^31 and 2^32. Rules across members are covered too: HDR needs support,
// exactly one primary output at 0, 0, distinct device and service names, and rectangles reaching
// past left and top.
INSTANTIATE_TEST_SUITE_P(
    Documents, BadWorlds,
    ::testing::Values(
        BadCase{"NotJson", "{\"adapters\": [", "not JSON"},
        BadCase{"NotAnObject", "[]", "world: expected an object, found array"},
        BadCase{"UnknownTopLevelKey",
                good_with("\"console_session\"", "\"printers\": [], \"console_session\""),
                "world: unknown key \"printers\""},
        BadCase{"DriverWithoutImage",
                good_with("\"console_session\"",
                          R"("drivers": [{"service": "S", "devices": []}], "console_session")"),
                "drivers[0]: missing key \"image\""},
        BadCase{"DeviceWithoutHardwareIds",
                good_with(
                    "\"console_session\"",
                    R"("drivers": [{"service": "S", "image": "s.so", "devices": [[]]}], "console_session")"),
                "drivers[0].devices[0]: a device has at least one hardware ID"},
        BadCase{
            "SameServiceTwice",
            good_with("\"console_session\"", R"("drivers": [{"service": "S", "image": "a.so", "devices": []},
                          {"service": "S", "image": "b.so", "devices": []}], "console_session")"),
            "drivers[1].service: another driver has this service name"},
        BadCase{"ClassDriverAsNumber",
                good_with("\"console_session\"", R"("xusb_class_driver": 1, "console_session")"),
                "xusb_class_driver: expected true, false or an object, found number"},
        BadCase{"RumbleBeyondAByte",
                good_with("\"console_session\"",
                          R"("xusb_class_driver": {"start_rumble": [0, 256]}, "console_session")"),
                "xusb_class_driver.start_rumble[1]: out of range [0, 255]"},
        BadCase{"RumbleOfOneMotor",
                good_with("\"console_session\"",
                          R"("xusb_class_driver": {"start_rumble": [7]}, "console_session")"),
                "xusb_class_driver.start_rumble: expected [large, small]"},
        BadCase{"HidClassAsText",
                good_with("\"console_session\"", R"("vhf_hid_class": "yes", "console_session")"),
                "vhf_hid_class: expected true, false or an object, found string"},
        BadCase{"HidOperationOfUnknownType",
                good_with("\"console_session\"",
                          R"("vhf_hid_class": {"operations": [{"type": "reset", "report_id": 0}]},
                             "console_session")"),
                "vhf_hid_class.operations[0].type: expected get_feature, set_feature, write_report or "
                "get_input_report"},
        BadCase{"GetWithBytes",
                good_with("\"console_session\"",
                          R"("vhf_hid_class": {"operations": [{"type": "get_feature", "report_id": 1,
                             "length": 2, "bytes": [1]}]}, "console_session")"),
                "vhf_hid_class.operations[0].bytes: a get operation sends no bytes"},
        BadCase{"GetOfNothing",
                good_with("\"console_session\"",
                          R"("vhf_hid_class": {"operations": [{"type": "get_input_report", "report_id": 1,
                             "length": 0}]}, "console_session")"),
                "vhf_hid_class.operations[0].length: out of range [1, 65535]"},
        BadCase{"WriteWithLength",
                good_with("\"console_session\"",
                          R"("vhf_hid_class": {"operations": [{"type": "write_report", "report_id": 1,
                             "length": 2, "bytes": [1]}]}, "console_session")"),
                "vhf_hid_class.operations[0].length: the bytes give the length"},
        BadCase{"ReportIdBeyondAByte",
                good_with("\"console_session\"",
                          R"("vhf_hid_class": {"operations": [{"type": "set_feature", "report_id": 256,
                             "bytes": [1]}]}, "console_session")"),
                "vhf_hid_class.operations[0].report_id: out of range [0, 255]"},
        BadCase{"UnknownOutputKey", good_with("\"primary\": false", "\"primary\": false, \"rotation\": 90"),
                "adapters[0].outputs[1]: unknown key \"rotation\""},
        BadCase{"MisspelledKey", good_with("\"windows\"", "\"windows_\""), "world: unknown key \"windows_\""},
        BadCase{
            "UnknownHardwareEncoder",
            good_with("\"luid_high\": -1,", "\"luid_high\": -1, \"hardware_encoders\": [\"h264\", \"vp9\"],"),
            "adapters[0].hardware_encoders[1]: expected \"h264\", \"hevc\" or \"av1\""},
        BadCase{
            "HardwareEncoderTwice",
            good_with("\"luid_high\": -1,", "\"luid_high\": -1, \"hardware_encoders\": [\"av1\", \"av1\"],"),
            "adapters[0].hardware_encoders[1]: listed twice"},
        BadCase{"MissingAdapterField", good_with("\"device_id\": 7937, ", ""),
                "adapters[0]: missing key \"device_id\""},
        BadCase{"DesktopOfThreeNumbers", good_with("[0, 0, 2560, 1440]", "[0, 0, 2560]"),
                "adapters[0].outputs[0].desktop: expected [left, top, right, bottom]"},
        BadCase{"DesktopOfText", good_with("[0, 0, 2560, 1440]", "\"0 0 2560 1440\""),
                "adapters[0].outputs[0].desktop: expected [left, top, right, bottom]"},
        BadCase{"DesktopFraction", good_with("[0, 0, 2560, 1440]", "[0, 0, 2560.5, 1440]"),
                "adapters[0].outputs[0].desktop[2]: expected an integer"},
        BadCase{"EmptyDesktop", good_with("[0, 0, 2560, 1440]", "[0, 0, 0, 1440]"),
                "right and bottom must lie beyond"},
        BadCase{"InvertedWindow", good_with("[10, 20, 810, 620]", "[10, 20, 5, 620]"),
                "windows[0].rect: right and bottom must lie beyond"},
        BadCase{"CoordinateBeyond32Bits", good_with("[10, 20, 810, 620]", "[10, 20, 4294967296, 620]"),
                "windows[0].rect[2]: out of range"},
        BadCase{"VendorIdOutOfRange", good_with("4318", "65536"),
                "adapters[0].vendor_id: out of range [0, 65535]"},
        BadCase{"NegativeVendorId", good_with("4318", "-1"), "adapters[0].vendor_id: out of range"},
        BadCase{"VendorIdAsText", good_with("4318", "\"0x10DE\""),
                "adapters[0].vendor_id: expected an integer, found string"},
        BadCase{"LuidHighOutOfRange", good_with("-1,", "2147483648,"), "adapters[0].luid_high: out of range"},
        BadCase{"ZeroRefresh", good_with("\"refresh_hz\": 144", "\"refresh_hz\": 0"),
                "adapters[0].outputs[0].refresh_hz: expected a positive number"},
        BadCase{"HdrWithoutSupport", good_with("\"hdr_supported\": true", "\"hdr_supported\": false"),
                "adapters[0].outputs[0].hdr_enabled: HDR on a monitor without HDR"},
        BadCase{"BooleanAsNumber", good_with("\"visible\": true", "\"visible\": 1"),
                "windows[0].visible: expected true or false, found number"},
        BadCase{"TitleAsNumber", good_with("\"\", \"rect\"", "7, \"rect\""),
                "windows[1].title: expected a string"},
        BadCase{"TwoPrimaries", good_with("\"primary\": false", "\"primary\": true"),
                "exactly one output is primary, found 2"},
        BadCase{"NoPrimary", good_with("\"primary\": true", "\"primary\": false"),
                "exactly one output is primary, found 0"},
        BadCase{"PrimaryAwayFromOrigin", good_with("[0, 0, 2560, 1440]", "[1, 0, 2560, 1440]"),
                "the primary output starts at 0, 0"},
        BadCase{"SameDeviceNameTwice", good_with("DISPLAY2", "DISPLAY1"), "names another output too"},
        BadCase{"ConsoleSessionAsText", good_with("\"console_session\": 2", "\"console_session\": \"2\""),
                "console_session: expected an integer"},
        BadCase{"ConsoleSessionNoneValue",
                good_with("\"console_session\": 2", "\"console_session\": 4294967295"),
                "console_session: out of range"},
        BadCase{"FailingCallWithoutError", good_with("\"error\": 5", "\"nth\": 1"),
                "failing_calls[0]: missing key \"error\""},
        BadCase{"FailingCallErrorZero", good_with("\"error\": 5", "\"error\": 0"),
                "failing_calls[0].error: out of range"},
        BadCase{"FailingCallNthZero", good_with("\"nth\": 3", "\"nth\": 0"),
                "failing_calls[1].nth: out of range"},
        BadCase{"FailingCallUnknownKey", good_with("\"nth\": 3", "\"target\": 3"),
                "failing_calls[1]: unknown key \"target\""}));

// Builds a world of `count` identical windows. No adapters and a null session are enough, so a
// world without outputs passes the primary-output rule.
std::string world_of_windows(std::size_t count) {
  std::string document = R"({"adapters": [], "console_session": null, "windows": [)";
  for (std::size_t i = 0; i < count; ++i) {
    // A comma goes before every window but the first.
    document += std::string(i == 0 ? "" : ",") + R"({"title": "w", "rect": [0, 0, 1, 1], "visible": true})";
  }
  return document + "]}";
}

TEST(ParseWorld, RefusesMoreWindowsThanHandlesCanName) {
  // The limit itself is accepted and one more window is refused. The expected message names 16383,
  // so the test only passes when kMaxWorldWindows is that number.
  const auto at_limit = ParseWorld(world_of_windows(kMaxWorldWindows));
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->windows.size(), kMaxWorldWindows);
  const auto beyond = ParseWorld(world_of_windows(kMaxWorldWindows + 1));
  ASSERT_FALSE(beyond);
  EXPECT_THAT(beyond.error(), HasSubstr("windows: more than 16383"));
}

TEST(DefaultWorld, IsOneFullHdMonitorAndTheDesktopWindow) {
  const World world = DefaultWorld();
  ASSERT_EQ(world.adapters.size(), 1u);
  EXPECT_EQ(world.adapters[0].vendor_id, 0x1414u);
  ASSERT_EQ(world.adapters[0].outputs.size(), 1u);
  // One 1920 by 1080 output at 60 Hz, without HDR, primary and at the origin.
  EXPECT_EQ(world.adapters[0].outputs[0],
            (WorldOutput{"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, 60, false, false, true}));
  ASSERT_EQ(world.windows.size(), 1u);
  // One visible window covering the whole desktop.
  EXPECT_EQ(world.windows[0], (WorldWindow{"Program Manager", {0, 0, 1920, 1080}, true}));
  EXPECT_EQ(world.console_session, 1u);
  EXPECT_TRUE(world.failing_calls.empty());
  // No driver image lies beside the test program, so nothing is installed.
  EXPECT_TRUE(world.drivers.empty());
  EXPECT_FALSE(world.xusb_class_driver);
  EXPECT_FALSE(world.vhf_hid_class);
}

// A handle value is nonzero only for an (adapter, output) pair the current world has, and it maps
// back to that pair.
TEST(WorldMonitors, HandlesNameOneOutputOfOneWorld) {
  SetWorld(good_world());
  const std::uintptr_t first = WorldMonitorValue({0, 0});
  const std::uintptr_t second = WorldMonitorValue({0, 1});
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(WorldOutputOfMonitor(first), (WorldOutputPlace{0, 0}));
  EXPECT_EQ(WorldOutputOfMonitor(second), (WorldOutputPlace{0, 1}));
  // An output index or adapter index beyond the world's gives 0.
  EXPECT_EQ(WorldMonitorValue({0, 2}), 0u);
  EXPECT_EQ(WorldMonitorValue({1, 0}), 0u);
  // Neither 0 nor a value never given out maps to an output.
  EXPECT_EQ(WorldOutputOfMonitor(0), std::nullopt);
  EXPECT_EQ(WorldOutputOfMonitor(second + 2), std::nullopt) << "an output index the world lacks";
  // In good_world the first output is the primary one.
  EXPECT_EQ(WorldPrimaryOutput(), (WorldOutputPlace{0, 0}));

  // Setting an equal world again still makes earlier handles stale, so a handle belongs to one
  // SetWorld call rather than to the world's contents.
  SetWorld(good_world());
  EXPECT_EQ(WorldOutputOfMonitor(first), std::nullopt) << "a handle of an earlier world is stale";
  SetWorld(World{});
  // With no adapters there is no primary output.
  EXPECT_EQ(WorldPrimaryOutput(), std::nullopt);
  // SetWorld(good_world()) queued that world's failing calls, and clearing them keeps them from
  // firing in later tests.
  ClearCallScripts();
}

TEST(SetWorld, ReplacesTheWorldAndScriptsItsFailingCalls) {
  // CurrentWorld returns a reference, and the checks below show that SetWorld leaves the object it
  // referred to unchanged.
  const World& before = CurrentWorld();
  const World copy_before = before;
  SetWorld(good_world());
  EXPECT_EQ(CurrentWorld(), good_world());
  EXPECT_EQ(before, copy_before) << "a reference to the earlier world stays valid";
  // EnumWindows fails on its first call only, because its entry has nth 1, while WriteFile fails
  // on its third.
  EXPECT_EQ(detail::OnCall("EnumWindows", kAnyTarget).error, 5u);
  EXPECT_EQ(detail::OnCall("EnumWindows", kAnyTarget).error, 0u);
  EXPECT_EQ(detail::OnCall("WriteFile", kAnyTarget).error, 0u);
  EXPECT_EQ(detail::OnCall("WriteFile", kAnyTarget).error, 0u);
  EXPECT_EQ(detail::OnCall("WriteFile", kAnyTarget).error, 232u);
  // Restores the empty scripts and the default world that other tests expect.
  ClearCallScripts();
  SetWorld(DefaultWorld());
}

// A process reads WINSIM_WORLD on its first stand-in call. Each case runs in a fresh process (the
// "threadsafe" death-test style starts the test program again), so that the world is not loaded yet.
struct FileCase {
  const char* name;
  const char* content;  // nullptr: the variable names a file that does not exist
  // The exit code the child process must end with.
  int status;
  // A regular expression the child's stderr must match, where an empty one accepts any output.
  const char* stderr_pattern;
};

void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.name;
}

class WorldFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(WorldFile, IsLoadedOnFirstUseOrEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FileCase& c = GetParam();
  // The case name and the process ID keep apart the paths of different cases and of concurrent
  // runs.
  const std::string path =
      ::testing::TempDir() + "winsim_world_" + c.name + "_" + std::to_string(getpid()) + ".json";
  // With no content nothing is written, so the variable names a file that does not exist.
  if (c.content != nullptr) std::ofstream(path) << c.content;
  // The child exits 0 only if the loaded world equals good_world and its EnumWindows failing call
  // is already queued. A missing or broken file must instead end the child with
  // kBadWorldExitStatus and a message that starts with the variable and its path.
  EXPECT_EXIT(
      {
        setenv(kWorldVariable, path.c_str(), 1);
        // The first stand-in call loads the world, and with it the world's failing calls.
        const bool scripted = detail::OnCall("EnumWindows", kAnyTarget).error == 5;
        std::exit(CurrentWorld() == good_world() && scripted ? 0 : 1);
      },
      ::testing::ExitedWithCode(c.status), c.stderr_pattern);
  // Runs in the parent after the child has ended.
  std::remove(path.c_str());
}

// The broken document has an adapters list but no "windows" key, so loading reports that missing
// key.
INSTANTIATE_TEST_SUITE_P(Files, WorldFile,
                         ::testing::Values(FileCase{"Good", kGood, 0, ""},
                                           FileCase{"Missing", nullptr, kBadWorldExitStatus,
                                                    "WINSIM_WORLD=.*: cannot read the world file"},
                                           FileCase{"Broken", "{\"adapters\": []}", kBadWorldExitStatus,
                                                    "WINSIM_WORLD=.*: world: missing key \"windows\""}));

}  // namespace
}  // namespace winsim
