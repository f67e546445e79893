// The capture thread's set-up: whose identity it captures under, the support check, the monitor it
// captures and the failures that end it.

#include <platform/sim/call_script.h>
#include <platform/sim/winrt_control.h>
#include <platform/sim/world.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "test_support/log_capture.h"
#include "wgc_capture_run.h"
#include "wgc_test_world.h"

namespace quorv::capture {
namespace {

using ::testing::HasSubstr;

constexpr const char* kInfo = "[quorv_capture::windows::capture::wgc] [info] ";
constexpr const char* kWarning = "[quorv_capture::windows::capture::wgc] [warning] ";

std::string monitor_text(std::size_t output) {
  char text[32];
  std::snprintf(text, sizeof text, "HMONITOR(%#zx)",
                winsim::WorldMonitorValue({.adapter = 0, .output = output}));
  return text;
}

struct OutputCase {
  const char* name;
  std::uint32_t output_index;
  std::size_t captured_output;
  const char* size;
  bool falls_back;
};

void PrintTo(const OutputCase& c, std::ostream* out) {
  *out << c.name;
}

class WgcOutput : public WgcCaptureTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(WgcOutput, CapturesTheOutputsMonitorOrThePrimaryOne) {
  const OutputCase& c = GetParam();
  testing_support::LogCapture log;
  CaptureRun run({.output_index = c.output_index});
  ASSERT_TRUE(run.clock().wait_until_sleeping());
  EXPECT_TRUE(run.stop());
  const std::string text = log.text();
  EXPECT_THAT(text, HasSubstr(std::string(kInfo) +
                              "WGC capture started for monitor=" + monitor_text(c.captured_output) +
                              ", size=" + c.size + ", cursor=false, frame_pool_buffers=2\n"));
  const std::string fallback = std::string(kWarning) + "WGC could not resolve DXGI output index " +
                               std::to_string(c.output_index) + " on the selected adapter (";
  EXPECT_EQ(text.find(fallback) != std::string::npos, c.falls_back) << text;
  if (c.falls_back) {
    EXPECT_EQ(text.find(fallback), text.rfind(fallback)) << "one warning";
    EXPECT_THAT(text, HasSubstr("); falling back to primary monitor\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, WgcOutput,
                         ::testing::Values(OutputCase{"Primary", 0, 0, "64x48", false},
                                           OutputCase{"Second", 1, 1, "32x16", false},
                                           OutputCase{"Vanished", 7, 0, "64x48", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct IdentityCase {
  const char* name;
  std::optional<std::uint32_t> console_session;
  const char* failing_call;  // null: none
  std::string line;
};

void PrintTo(const IdentityCase& c, std::ostream* out) {
  *out << c.name;
}

class WgcIdentity : public WgcCaptureTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(WgcIdentity, CapturesAsTheConsoleUserOrSaysWhyNot) {
  const IdentityCase& c = GetParam();
  winsim::World world = two_monitor_world();
  world.console_session = c.console_session;
  winsim::SetWorld(world);
  if (c.failing_call != nullptr) winsim::FailCall(c.failing_call, ERROR_ACCESS_DENIED);
  testing_support::LogCapture log;
  CaptureRun run;
  ASSERT_TRUE(run.clock().wait_until_sleeping());
  EXPECT_TRUE(run.show_picture_and_take_frame()) << "capture goes on either way";
  EXPECT_TRUE(run.stop());
  EXPECT_THAT(log.text(), HasSubstr(c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, WgcIdentity,
    ::testing::Values(
        IdentityCase{
            "ConsoleUser", 1, nullptr,
            std::string(kInfo) + "WGC capture thread impersonating active console user for session 1\n"},
        IdentityCase{
            "NoConsoleSession", std::nullopt, nullptr,
            std::string(kWarning) + "WGC active-user impersonation skipped: no active console session\n"},
        IdentityCase{"TokenRefused", 2, "WTSQueryUserToken",
                     std::string(kWarning) +
                         "WGC active-user impersonation skipped: WTSQueryUserToken(session=2) failed: "},
        IdentityCase{"DuplicateRefused", 1, "DuplicateTokenEx",
                     std::string(kWarning) +
                         "WGC active-user impersonation skipped: DuplicateTokenEx(session=1) failed: "},
        IdentityCase{
            "ImpersonationRefused", 1, "ImpersonateLoggedOnUser",
            std::string(kWarning) +
                "WGC active-user impersonation skipped: ImpersonateLoggedOnUser(session=1) failed: "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

using WgcSetup = WgcCaptureTest;

TEST_F(WgcSetup, AFalseSupportCheckIsReportedAndCaptureTriedAnyway) {
  winsim::SetCaptureSupported(false);
  testing_support::LogCapture log;
  CaptureRun run;
  ASSERT_TRUE(run.clock().wait_until_sleeping());
  EXPECT_TRUE(run.show_picture_and_take_frame());
  EXPECT_TRUE(run.stop());
  const std::string text = log.text();
  EXPECT_THAT(text, HasSubstr(std::string(kInfo) + "WGC support check: supported=false\n"));
  EXPECT_THAT(text,
              HasSubstr(std::string(kWarning) +
                        "WGC support check returned false in this host session; attempting CreateForMonitor "
                        "capture anyway\n"));
}

struct SetupFailureCase {
  const char* name;
  const char* operation;
  unsigned nth;  // 2: the recreation after a failed acquisition
};

void PrintTo(const SetupFailureCase& c, std::ostream* out) {
  *out << c.name;
}

class WgcSetupFailure : public WgcCaptureTest, public ::testing::WithParamInterface<SetupFailureCase> {};

TEST_P(WgcSetupFailure, EndsTheThreadWithTheCallsCode) {
  const SetupFailureCase& c = GetParam();
  winsim::FailCall(c.operation, static_cast<std::uint32_t>(E_ACCESSDENIED), {.nth = c.nth});
  if (c.nth == 2) winsim::FailNextFrameAcquisitions(1, E_FAIL);
  CaptureRun run;
  const auto result = run.result();
  ASSERT_FALSE(result);
  EXPECT_TRUE(
      result.error().has_code(SystemCode{CodeKind::HResult, static_cast<std::uint32_t>(E_ACCESSDENIED)}))
      << result.error().chain();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, WgcSetupFailure,
    ::testing::Values(
        SetupFailureCase{"WrapDevice", "CreateDirect3D11DeviceFromDXGIDevice", 1},
        SetupFailureCase{"Activation", "RoGetActivationFactory", 2},
        SetupFailureCase{"CreateForMonitor", "IGraphicsCaptureItemInterop::CreateForMonitor", 1},
        SetupFailureCase{"CreateFreeThreaded", "IDirect3D11CaptureFramePoolStatics2::CreateFreeThreaded", 1},
        SetupFailureCase{"StartCapture", "IGraphicsCaptureSession::StartCapture", 1},
        SetupFailureCase{"RestartCapture", "IGraphicsCaptureSession::StartCapture", 2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quorv::capture
