// Cases only the stand-in can run for timers and sleeps: they read its handle table and call records, or
// script its failures. Their suites start with "StandIn".

#include <platform/sim/win32_control.h>
#include <platform/win32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

using Clock = std::chrono::steady_clock;

class StandInTimers : public ::testing::Test {
 protected:
  void TearDown() override {
    StopRecordingCalls();
    ClearCallScripts();
    SetTimerCapabilities(1, 1'000'000);
    EXPECT_EQ(LiveHandleCount(), live_before_) << "a handle leaked";
  }

  static std::vector<std::string> details(std::string_view operation) {
    std::vector<std::string> found;
    for (const auto& call : RecordedCalls(operation)) found.push_back(call.detail);
    return found;
  }

  std::size_t live_before_ = LiveHandleCount();
};

TEST_F(StandInTimers, ATimerIsAHandleOfItsOwnKindUntilClosed) {
  OwnedHandle timer(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
  ASSERT_TRUE(timer);
  EXPECT_EQ(LiveHandleCount(), live_before_ + 1);
  EXPECT_EQ(HandleKindOf(timer.get()), "waitable timer");
  timer.reset();
  EXPECT_EQ(LiveHandleCount(), live_before_);
}

TEST_F(StandInTimers, RecordsTheFlagsAccessAndDueTimesAsked) {
  StartRecordingCalls();
  const OwnedHandle timer(
      CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
  ASSERT_TRUE(timer);
  LARGE_INTEGER due{};
  due.QuadPart = -3000;
  ASSERT_TRUE(SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(details("CreateWaitableTimerExW"), std::vector<std::string>{"flags=2 access=0x1f0003"});
  const auto sets = RecordedCalls("SetWaitableTimer");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].target, TargetOf(timer.get()));
  EXPECT_EQ(sets[0].detail, "due=-3000 period=0");
}

TEST_F(StandInTimers, ARelativeDueTimeIsNeverSignalledEarly) {
  const OwnedHandle timer(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
  ASSERT_TRUE(timer);
  LARGE_INTEGER due{};
  due.QuadPart = -20'000;  // 2 ms
  const auto start = Clock::now();
  ASSERT_TRUE(SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE));
  ASSERT_EQ(WaitForSingleObject(timer.get(), INFINITE), WAIT_OBJECT_0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2));
}

TEST_F(StandInTimers, AnAbsoluteDueTimeInThePastIsSignalledAtOnce) {
  const OwnedHandle timer(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
  ASSERT_TRUE(timer);
  LARGE_INTEGER due{};
  due.QuadPart = 1;  // 1601
  ASSERT_TRUE(SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(WaitForSingleObject(timer.get(), INFINITE), WAIT_OBJECT_0);
}

struct RefusedSet {
  const char* name;
  bool no_due_time;
  LONG period;
  PTIMERAPCROUTINE routine;
};

void PrintTo(const RefusedSet& c, std::ostream* out) {
  *out << c.name;
}

class StandInRefusedSet : public StandInTimers, public ::testing::WithParamInterface<RefusedSet> {};

TEST_P(StandInRefusedSet, FailsWithInvalidParameterAndLeavesTheTimerAlone) {
  const OwnedHandle timer(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
  ASSERT_TRUE(timer);
  LARGE_INTEGER due{};
  due.QuadPart = -1;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(SetWaitableTimer(timer.get(), GetParam().no_due_time ? nullptr : &due, GetParam().period,
                                GetParam().routine, nullptr, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForSingleObject(timer.get(), 0), WAIT_TIMEOUT);
}

INSTANTIATE_TEST_SUITE_P(Cases, StandInRefusedSet,
                         ::testing::Values(RefusedSet{"NoDueTime", true, 0, nullptr},
                                           RefusedSet{"NegativePeriod", false, -1, nullptr},
                                           RefusedSet{"CompletionRoutine", false, 0,
                                                      [](LPVOID, DWORD, DWORD) {}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(StandInTimers, ANamedTimerIsRefused) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateWaitableTimerExW(nullptr, TEXT("frame pacing"), 0, TIMER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(StandInTimers, ScriptedFailuresComeBackAsTheCallsReportThem) {
  FailCall("CreateWaitableTimerExW", ERROR_ACCESS_DENIED);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  const OwnedHandle timer(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
  ASSERT_TRUE(timer) << "a script fires once";
  FailCall("SetWaitableTimer", ERROR_INVALID_PARAMETER, CallMatch{.target = TargetOf(timer.get())});
  LARGE_INTEGER due{};
  due.QuadPart = -1;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForSingleObject(timer.get(), 0), WAIT_TIMEOUT) << "a failed set does not arm the timer";

  FailCall("timeGetDevCaps", TIMERR_NOCANDO);
  TIMECAPS caps{};
  EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOCANDO);
  FailCall("timeBeginPeriod", TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOCANDO);
}

TEST_F(StandInTimers, TheResolutionCallsKeepToTheRangeATestSets) {
  SetTimerCapabilities(2, 50);
  TIMECAPS caps{};
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 2u);
  EXPECT_EQ(caps.wPeriodMax, 50u);
  StartRecordingCalls();
  for (const UINT period : {1u, 2u, 50u, 51u}) {
    const MMRESULT expected = period >= 2 && period <= 50 ? TIMERR_NOERROR : TIMERR_NOCANDO;
    EXPECT_EQ(timeBeginPeriod(period), expected) << period;
    EXPECT_EQ(timeEndPeriod(period), expected) << period;
  }
  EXPECT_EQ(details("timeBeginPeriod"),
            (std::vector<std::string>{"period=1", "period=2", "period=50", "period=51"}));
}

TEST_F(StandInTimers, SleepIsRecordedAndNeverEndsEarly) {
  StartRecordingCalls();
  const auto start = Clock::now();
  Sleep(3);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(3));
  Sleep(0);
  EXPECT_EQ(details("Sleep"), (std::vector<std::string>{"milliseconds=3", "milliseconds=0"}));
}

}  // namespace
}  // namespace winsim::testing
