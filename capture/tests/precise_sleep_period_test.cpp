// The minimum timer period is asked once per process, so this case has a process of its own.

#include <gtest/gtest.h>
#include <platform/sim/win32_control.h>
#include <platform/win32.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "windows/session/precise_sleep.h"

namespace quorv::capture {
namespace {

TEST(PreciseSleepPeriod, ConcurrentFirstSleepersShareOneQueryAndItsMinimum) {
  constexpr int kThreads = 6;
  winsim::SetTimerCapabilities(2, 1000);
  for (int i = 0; i < kThreads; ++i) winsim::FailCall("CreateWaitableTimerExW", ERROR_INVALID_PARAMETER);
  winsim::StartRecordingCalls();
  std::latch start(kThreads);
  std::vector<std::thread> sleepers;
  for (int i = 0; i < kThreads; ++i) {
    sleepers.emplace_back([&start] {
      start.arrive_and_wait();
      // Five milliseconds less the two-millisecond margin of the fallback.
      precise_sleep(0, 5'000'000);
    });
  }
  for (auto& sleeper : sleepers) sleeper.join();
  winsim::StopRecordingCalls();

  EXPECT_EQ(winsim::RecordedCalls("timeGetDevCaps").size(), 1u);
  std::vector<std::string> begun;
  for (const auto& call : winsim::RecordedCalls("timeBeginPeriod")) begun.push_back(call.detail);
  EXPECT_EQ(begun, std::vector<std::string>(kThreads, "period=2"));
  std::vector<std::string> slept;
  for (const auto& call : winsim::RecordedCalls("Sleep")) slept.push_back(call.detail);
  EXPECT_EQ(slept, std::vector<std::string>(kThreads, "milliseconds=3"));
}

}  // namespace
}  // namespace quorv::capture
