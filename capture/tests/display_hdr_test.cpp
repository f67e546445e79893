/*
 * Drives set_display_hdr against a simulated display topology. Each case checks the result or
 * error, whether DisplayConfigSetDeviceInfo was called, the INFO log line and the display's HDR
 * state afterwards. Each HdrCase names a world builder, an optional script of failing calls
 * installed before the call, and its expectations. Call recording starts only after that setup,
 * just before the call under test. TearDown stops recording, clears scripts and restores the
 * default world.
 */
#include "windows/session/display_hdr.h"

#include <platform/sim/call_script.h>
#include <platform/sim/win32_control.h>
#include <platform/sim/world.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "log_capture.h"

namespace quorv::capture {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Shows up in every log line as 0000c2e1 after an eight-digit zero.
constexpr std::uint32_t kLuidLow = 0xc2e1;
// Target ids count up from kFirstDisplayTargetId; the log lines show DISPLAY1 as 4352 and DISPLAY2
// as 4353.
constexpr UINT32 kTarget1 = winsim::kFirstDisplayTargetId;
constexpr UINT32 kTarget2 = winsim::kFirstDisplayTargetId + 1;
constexpr UINT32 kTarget3 = winsim::kFirstDisplayTargetId + 2;
// A source id, passed through the same .target filter as the target ids.
constexpr UINT32 kSource2 = 1;

// Outputs sit side by side, 1920x1080 each, with index 0 primary; index 2 spans x 3840 to 5760.
winsim::WorldOutput output(const char* name, int index, bool supported, bool enabled, bool active = true) {
  return {.device_name = name,
          .desktop = {1920 * index, 0, 1920 * (index + 1), 1080},
          .hdr_supported = supported,
          .hdr_enabled = enabled,
          .primary = index == 0,
          .active = active};
}

// DISPLAY1 has HDR on, DISPLAY2 can have it, DISPLAY3 cannot, DISPLAY4 is connected but switched off.
winsim::World four_monitors() {
  winsim::WorldAdapter adapter{.description = "adapter", .vendor_id = 0x1414, .luid_low = kLuidLow};
  adapter.outputs = {output(R"(\\.\DISPLAY1)", 0, true, true), output(R"(\\.\DISPLAY2)", 1, true, false),
                     output(R"(\\.\DISPLAY3)", 2, false, false),
                     output(R"(\\.\DISPLAY4)", 3, true, false, false)};
  return {.adapters = {adapter}, .console_session = 1};
}

// The only output is inactive, so the topology has no active path at all.
winsim::World no_active_path() {
  winsim::WorldAdapter adapter{.description = "adapter", .luid_low = kLuidLow};
  adapter.outputs = {output(R"(\\.\DISPLAY1)", 0, true, false, false)};
  return {.adapters = {adapter}, .console_session = 1};
}

// A case expects failure when error or error_code is set, and each is checked on its own;
// hdr_after is checked only when present, on canonical_name.
struct HdrCase {
  const char* name;
  winsim::World (*world)();
  const char* device_name;
  bool hdr;
  void (*script)();
  std::optional<std::string> error;         // the message the step fails with
  std::optional<std::uint32_t> error_code;  // and its HRESULT
  bool sets;                                // whether DisplayConfigSetDeviceInfo was called
  std::optional<std::string> log_line;      // the INFO line, when the state changed
  const char* canonical_name = nullptr;     // whose HDR state to check afterwards
  std::optional<bool> hdr_after = std::nullopt;
};

void PrintTo(const HdrCase& c, std::ostream* out) {
  *out << c.name;
}

void fail_colour_read_of_display1() {
  winsim::FailCall("DisplayConfigGetDeviceInfo", ERROR_NOT_SUPPORTED, {.target = kTarget1});
}
void fail_colour_read_of_display3() {
  winsim::FailCall("DisplayConfigGetDeviceInfo", ERROR_NOT_SUPPORTED, {.target = kTarget3});
}
void fail_source_name_of_display2() {
  winsim::FailCall("DisplayConfigGetDeviceInfo", ERROR_NOT_SUPPORTED, {.target = kSource2});
}
// 0x8007001F has its top bit set, so read as a signed 32-bit value it is -2147024865.
void fail_set_with_negative_code() {
  winsim::FailCall("DisplayConfigSetDeviceInfo", 0x8007001F);
}
void fail_buffer_sizes() {
  winsim::FailCall("GetDisplayConfigBufferSizes", ERROR_ACCESS_DENIED);
}
void fail_query() {
  winsim::FailCall("QueryDisplayConfig", ERROR_INSUFFICIENT_BUFFER);
}

const std::string kNotInTopology = "display is not in the active topology";
// The LUID in eight-digit hex pairs, then the target id follows after the final colon.
const std::string kLogPrefix = "[info] display target 00000000:0000c2e1:";

class SetDisplayHdr : public ::testing::TestWithParam<HdrCase> {
 protected:
  void TearDown() override {
    // Recording is stopped and failures cleared so none leak into the next case.
    winsim::StopRecordingCalls();
    winsim::ClearCallScripts();
    winsim::SetWorld(winsim::DefaultWorld());
  }
};

TEST_P(SetDisplayHdr, BringsTheMonitorToTheRequestedState) {
  const HdrCase& c = GetParam();
  winsim::SetWorld(c.world());
  if (c.script != nullptr) c.script();
  testing_support::LogCapture log("display_hdr.log");
  // Recording starts after the world and scripts are in place, so setup is not counted.
  winsim::StartRecordingCalls();

  const auto result = set_display_hdr(c.device_name, c.hdr);

  // Checking text and code separately lets a case fix just one of them.
  if (c.error || c.error_code) {
    ASSERT_FALSE(result.has_value());
    if (c.error) {
      EXPECT_EQ(result.error().chain(), *c.error);
    }
    if (c.error_code) {
      EXPECT_EQ(result.error().code(), (SystemCode{CodeKind::HResult, *c.error_code}));
    }
  } else {
    EXPECT_TRUE(result.has_value()) << result.error().chain();
  }
  // Exactly one set or none: a refused set is not retried.
  EXPECT_EQ(winsim::RecordedCalls("DisplayConfigSetDeviceInfo").size(), c.sets ? 1u : 0u);
  if (c.log_line) {
    EXPECT_THAT(log.text(), HasSubstr(kLogPrefix + *c.log_line + "\n"));
  } else {
    // Without an expected line, no "display target" text may appear at all.
    EXPECT_THAT(log.text(), Not(HasSubstr("display target")));
  }
  // Cases for displays outside the topology leave hdr_after unset and skip this check.
  if (c.hdr_after) {
    EXPECT_EQ(winsim::DisplayHdrEnabled(c.canonical_name), c.hdr_after);
  }
}

const char* const kDisplay1 = R"(\\.\DISPLAY1)";
const char* const kDisplay2 = R"(\\.\DISPLAY2)";
const char* const kDisplay3 = R"(\\.\DISPLAY3)";

// Names match case-insensitively but only as whole names, so "\\.\DISPLAY" matches nothing. A path
// whose source name cannot be read is skipped. An unreadable colour state still sends the set.
// Win32 failures of the topology queries come back as HRESULTs: ERROR_ACCESS_DENIED (5) as
// 0x80070005, ERROR_INSUFFICIENT_BUFFER (122) as 0x8007007A. A refused set is reported only as
// text with a signed decimal number.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetDisplayHdr,
    ::testing::Values(
        HdrCase{"NameInOtherLetterCaseSwitchesHdrOn",
                four_monitors,
                R"(\\.\display2)",
                true,
                nullptr,
                {},
                {},
                true,
                "4353 HDR=true",
                kDisplay2,
                true},
        HdrCase{"SdrOnHdrMonitorSwitchesHdrOff",
                four_monitors,
                kDisplay1,
                false,
                nullptr,
                {},
                {},
                true,
                "4352 HDR=false",
                kDisplay1,
                false},
        HdrCase{"HdrAlreadyOnSendsNothing",
                four_monitors,
                kDisplay1,
                true,
                nullptr,
                {},
                {},
                false,
                {},
                kDisplay1,
                true},
        HdrCase{"SdrOnMonitorWithoutHdrSendsNothing",
                four_monitors,
                kDisplay3,
                false,
                nullptr,
                {},
                {},
                false,
                {},
                kDisplay3,
                false},
        HdrCase{"HdrOnMonitorWithoutSupportFails",
                four_monitors,
                kDisplay3,
                true,
                nullptr,
                "display does not support HDR",
                {},
                false,
                {},
                kDisplay3,
                false},
        HdrCase{"SwitchedOffMonitorIsNotInTheTopology",
                four_monitors,
                R"(\\.\DISPLAY4)",
                true,
                nullptr,
                kNotInTopology,
                {},
                false,
                {}},
        HdrCase{"UnknownMonitorIsNotInTheTopology",
                four_monitors,
                R"(\\.\DISPLAY9)",
                true,
                nullptr,
                kNotInTopology,
                {},
                false,
                {}},
        HdrCase{"NameThatOnlyStartsTheSameDoesNotMatch",
                four_monitors,
                R"(\\.\DISPLAY)",
                true,
                nullptr,
                kNotInTopology,
                {},
                false,
                {}},
        HdrCase{
            "NoActivePathAtAll", no_active_path, kDisplay1, false, nullptr, kNotInTopology, {}, false, {}},
        HdrCase{"PathWhoseSourceNameCannotBeReadIsSkipped",
                four_monitors,
                kDisplay2,
                true,
                fail_source_name_of_display2,
                kNotInTopology,
                {},
                false,
                {}},
        HdrCase{"UnreadableColourStateStillSendsTheSet",
                four_monitors,
                kDisplay1,
                true,
                fail_colour_read_of_display1,
                {},
                {},
                true,
                "4352 HDR=true",
                kDisplay1,
                true},
        HdrCase{"RefusedSetFailsWithItsCode",
                four_monitors,
                kDisplay3,
                true,
                fail_colour_read_of_display3,
                "DisplayConfigSetDeviceInfo failed: 50",
                {},
                true,
                {},
                kDisplay3,
                false},
        HdrCase{"SetResultPrintsAsSignedDecimal",
                four_monitors,
                kDisplay2,
                true,
                fail_set_with_negative_code,
                "DisplayConfigSetDeviceInfo failed: -2147024865",
                {},
                true,
                {},
                kDisplay2,
                false},
        HdrCase{"FailingBufferSizesGiveTheirHresult",
                four_monitors,
                kDisplay1,
                false,
                fail_buffer_sizes,
                {},
                0x80070005,
                false,
                {}},
        HdrCase{"FailingQueryGivesItsHresult",
                four_monitors,
                kDisplay1,
                false,
                fail_query,
                {},
                0x8007007A,
                false,
                {}}),
    [](const ::testing::TestParamInfo<HdrCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quorv::capture
