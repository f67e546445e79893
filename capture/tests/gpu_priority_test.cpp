/*
 * Drives raise_encoder_gpu_priority against a simulated device while one chosen platform call is
 * made to fail, then checks the log lines it writes and the GPU thread priority the device ends
 * with. Each case names the failing call and its error code, the lines expected once each, a line
 * that must not appear, and the final device priority.
 */
#include "windows_encoder/gpu_priority.h"

#include <gtest/gtest.h>
#include <platform/sim/call_script.h>
#include <platform/sim/d3d11_control.h>
#include <platform/win32.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_support/log_capture.h"

namespace quorv::capture {
namespace {

struct PriorityCase {
  const char* name;
  const char* failing_call;  // null: nothing fails
  std::uint32_t code;
  std::vector<std::string> lines;  // the lines expected, each once
  const char* absent;              // a line that must not appear, or null
  INT device_priority;             // what the device ends with
};

void PrintTo(const PriorityCase& c, std::ostream* out) {
  *out << c.name;
}

class GpuPriority : public ::testing::TestWithParam<PriorityCase> {
 protected:
  // Cleared after each case so that a failure scripted for one case cannot affect the next.
  void TearDown() override { winsim::ClearCallScripts(); }
};

// Each step is best effort: a failure is a warning and the steps after it still run.
TEST_P(GpuPriority, EveryStepIsBestEffort) {
  const auto& c = GetParam();
  const auto device = winsim::CreateStandInDevice();
  ASSERT_TRUE(device);
  if (c.failing_call != nullptr) winsim::FailCall(c.failing_call, c.code);
  testing_support::LogCapture log;

  raise_encoder_gpu_priority(device.Get());

  // Requiring a count of exactly one catches both a missing line and a line logged twice.
  for (const std::string& line : c.lines) EXPECT_EQ(log.count(line), 1u) << line << "\n" << log.text();
  if (c.absent != nullptr) {
    EXPECT_EQ(log.count(c.absent), 0u) << log.text();
  }
  // 7 is the priority after a successful call; when the device's own call fails, the priority
  // stays at 0.
  EXPECT_EQ(winsim::GpuThreadPriorityOf(device.Get()), c.device_priority);
}

// A refused scheduling class suppresses the final success line, while a missing process token or a
// refused device priority does not; a status is logged in lowercase hex, as in status=0xc0000061.
INSTANTIATE_TEST_SUITE_P(
    Steps, GpuPriority,
    ::testing::Values(
        PriorityCase{
            "AllSucceed", nullptr, 0, {"configured high encoder GPU scheduling priority"}, "failed", 7},
        PriorityCase{"NoProcessToken",
                     "OpenProcessToken",
                     ERROR_ACCESS_DENIED,
                     {"failed to enable encoder GPU scheduling privilege: ",
                      "configured high encoder GPU scheduling priority"},
                     nullptr,
                     7},
        PriorityCase{"PrivilegeNotAdjusted",
                     "AdjustTokenPrivileges",
                     ERROR_ACCESS_DENIED,
                     {"failed to enable encoder GPU scheduling privilege: "},
                     nullptr,
                     7},
        PriorityCase{"SchedulingClassRefused",
                     "D3DKMTSetProcessSchedulingPriorityClass",
                     0xC0000061,
                     {"failed to set encoder process GPU priority: status=0xc0000061"},
                     "configured high encoder GPU scheduling priority",
                     7},
        PriorityCase{"DeviceRefusesItsPriority",
                     "IDXGIDevice::SetGPUThreadPriority",
                     static_cast<std::uint32_t>(E_INVALIDARG),
                     {"failed to set encoder device GPU priority: ",
                      "configured high encoder GPU scheduling priority"},
                     nullptr,
                     0}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv::capture
