// Waitable timers and the timer resolution calls, against the stand-in and against Windows.

#include <platform/win32.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

// Due times far enough away that no scheduling delay lets them pass during a test.
constexpr LONGLONG kOneMinuteFromNow = -600'000'000;
constexpr LONGLONG kOneMillisecondFromNow = -10'000;

BOOL set_relative(HANDLE timer, LONGLONG due, LONG period = 0) {
  LARGE_INTEGER due_time{};
  due_time.QuadPart = due;
  return SetWaitableTimer(timer, &due_time, period, nullptr, nullptr, FALSE);
}

struct TimerCase {
  const char* name;
  DWORD flags;
  bool manual_reset;
};

void PrintTo(const TimerCase& c, std::ostream* out) {
  *out << c.name;
}

class WaitableTimer : public ::testing::TestWithParam<TimerCase> {
 protected:
  OwnedHandle make_timer() const {
    OwnedHandle timer(CreateWaitableTimerExW(nullptr, nullptr, GetParam().flags, TIMER_ALL_ACCESS));
    EXPECT_TRUE(timer) << GetLastError();
    return timer;
  }
};

TEST_P(WaitableTimer, IsSignalledFromItsDueTimeOnAndNotBefore) {
  const OwnedHandle timer = make_timer();
  ASSERT_TRUE(timer);
  EXPECT_EQ(WaitForSingleObject(timer.get(), 0), WAIT_TIMEOUT) << "a new timer is not signalled";
  ASSERT_TRUE(set_relative(timer.get(), kOneMinuteFromNow)) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(timer.get(), 0), WAIT_TIMEOUT);
  ASSERT_TRUE(set_relative(timer.get(), kOneMillisecondFromNow)) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(timer.get(), INFINITE), WAIT_OBJECT_0);
}

TEST_P(WaitableTimer, OnlyASynchronizationTimerIsResetByTheWaitThatSawIt) {
  const OwnedHandle timer = make_timer();
  ASSERT_TRUE(timer);
  ASSERT_TRUE(set_relative(timer.get(), kOneMillisecondFromNow));
  ASSERT_EQ(WaitForSingleObject(timer.get(), INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(timer.get(), 0), GetParam().manual_reset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
}

TEST_P(WaitableTimer, SettingItAgainEndsTheSignalledState) {
  const OwnedHandle timer = make_timer();
  ASSERT_TRUE(timer);
  ASSERT_TRUE(set_relative(timer.get(), kOneMillisecondFromNow));
  // A manual-reset timer stays signalled for this wait; a synchronization timer is reset by it, and is
  // signalled again only by the second due time below either way.
  ASSERT_EQ(WaitForSingleObject(timer.get(), INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(set_relative(timer.get(), kOneMinuteFromNow));
  EXPECT_EQ(WaitForSingleObject(timer.get(), 0), WAIT_TIMEOUT);
}

TEST_P(WaitableTimer, APeriodicTimerIsSignalledAgainEachPeriod) {
  const OwnedHandle timer = make_timer();
  ASSERT_TRUE(timer);
  ASSERT_TRUE(set_relative(timer.get(), kOneMillisecondFromNow, 1));
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(WaitForSingleObject(timer.get(), INFINITE), WAIT_OBJECT_0) << round;
  }
}

TEST_P(WaitableTimer, ADuplicateNamesTheSameTimerAndOutlivesTheOriginal) {
  OwnedHandle timer = make_timer();
  ASSERT_TRUE(timer);
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), timer.get(), GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS))
      << GetLastError();
  const OwnedHandle duplicate_owner(duplicate);
  ASSERT_TRUE(set_relative(timer.get(), kOneMillisecondFromNow));

  const HANDLE value = timer.release();
  EXPECT_TRUE(CloseHandle(value));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(value)) << "a handle closes once";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(duplicate, INFINITE), WAIT_OBJECT_0) << "set through the original";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WaitableTimer,
    ::testing::Values(TimerCase{"Synchronization", 0, false},
                      TimerCase{"HighResolution", CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, false},
                      TimerCase{"ManualReset", CREATE_WAITABLE_TIMER_MANUAL_RESET, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SetWaitableTimer, RefusesAHandleThatIsNoTimer) {
  PipePair pipe = make_pipe();
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(set_relative(pipe.read.get(), kOneMillisecondFromNow));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(TimerResolution, ReportsARangeAndAcceptsItsMinimum) {
  TIMECAPS caps{};
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_GE(caps.wPeriodMin, 1u);
  EXPECT_LE(caps.wPeriodMin, caps.wPeriodMax);
  EXPECT_EQ(timeBeginPeriod(caps.wPeriodMin), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(caps.wPeriodMin), TIMERR_NOERROR);
}

TEST(TimerResolution, RefusesNoCapsBufferAndAZeroPeriod) {
  EXPECT_EQ(timeGetDevCaps(nullptr, sizeof(TIMECAPS)), TIMERR_NOCANDO);
  TIMECAPS caps{};
  EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps - 1), TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

}  // namespace
}  // namespace winsim::testing
