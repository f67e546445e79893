#include "windows/session/precise_sleep.h"

#include <gtest/gtest.h>
#include <platform/sim/win32_control.h>
#include <platform/win32.h>

#include <cstdint>
#include <functional>
#include <latch>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quorv::capture {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kMs = 1'000'000;

// Test names and failure messages show a case of any table below by its name.
template <class Case>
requires requires(const Case& each) {
  each.name;
}
void PrintTo(const Case& each, std::ostream* out) {
  *out << each.name;
}
const auto kCaseName = [](const auto& test) { return std::string(test.param.name); };

// The pure decisions.

struct MarginCase {
  const char* name;
  bool has_timer;
  std::uint32_t minimum_period_ms;
  std::uint64_t margin_ns;
};

class SpinMargin : public testing::TestWithParam<MarginCase> {};

TEST_P(SpinMargin, IsTheTimersSlackOrOneTimerPeriod) {
  EXPECT_EQ(spin_margin_ns(GetParam().has_timer, GetParam().minimum_period_ms), GetParam().margin_ns);
}

INSTANTIATE_TEST_SUITE_P(Modes, SpinMargin,
                         testing::Values(MarginCase{"TimerIgnoresThePeriod", true, 15, 700'000},
                                         MarginCase{"FallbackOneMillisecond", false, 1, 1'000'000},
                                         MarginCase{"FallbackCoarsePeriod", false, 16, 16'000'000},
                                         MarginCase{"FallbackLargestPeriod", false, 0xFFFF'FFFF,
                                                    4'294'967'295'000'000}),
                         kCaseName);

struct CoarseCase {
  const char* name;
  SleepDuration duration;
  std::uint64_t margin_ns;
  std::optional<SleepDuration> coarse;
};

class CoarsePart : public testing::TestWithParam<CoarseCase> {};

TEST_P(CoarsePart, LeavesTheMarginToTheBusyWait) {
  EXPECT_EQ(coarse_part(GetParam().duration, GetParam().margin_ns), GetParam().coarse);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, CoarsePart,
    testing::Values(
        CoarseCase{"OneMillisecondWithTimer", {0, kMs}, 700'000, SleepDuration{0, 300'000}},
        CoarseCase{"TwoMillisecondsWithTimer", {0, 2 * kMs}, 700'000, SleepDuration{0, 1'300'000}},
        CoarseCase{"HundredMillisecondsWithTimer", {0, 100 * kMs}, 700'000, SleepDuration{0, 99'300'000}},
        CoarseCase{"HalfMillisecondIsSpinOnly", {0, 500'000}, 700'000, std::nullopt},
        CoarseCase{"ExactlyTheMarginIsSpinOnly", {0, 700'000}, 700'000, std::nullopt},
        CoarseCase{"OneNanosecondOverTheMargin", {0, 700'001}, 700'000, SleepDuration{0, 1}},
        CoarseCase{"BorrowsFromTheSeconds", {1, 0}, 700'000, SleepDuration{0, 999'300'000}},
        CoarseCase{"FallbackOneMillisecondIsSpinOnly", {0, kMs}, kMs, std::nullopt},
        CoarseCase{"FallbackHundredMilliseconds", {0, 100 * kMs}, kMs, SleepDuration{0, 99 * kMs}},
        CoarseCase{"MarginOfSeveralSeconds", {5, 0}, 2'000'000'000, SleepDuration{3, 0}},
        CoarseCase{"SecondsBelowAMarginOfSeconds", {1, 999'999'999}, 2'000'000'000, std::nullopt},
        CoarseCase{"LongestDuration", {kU64Max, 999'999'999}, 700'000, SleepDuration{kU64Max, 999'299'999}}),
    kCaseName);

struct DueCase {
  const char* name;
  SleepDuration duration;
  std::optional<std::int64_t> due;
};

class RelativeDueTime : public testing::TestWithParam<DueCase> {};

TEST_P(RelativeDueTime, CountsHundredsOfNanosecondsBackwards) {
  EXPECT_EQ(relative_due_time(GetParam().duration), GetParam().due);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, RelativeDueTime,
    testing::Values(
        DueCase{"PointThreeMilliseconds", {0, 300'000}, -3000},
        DueCase{"NinetyNinePointThreeMilliseconds", {0, 99'300'000}, -993'000},
        DueCase{"PartialHundredIsDropped", {0, 1'299}, -12}, DueCase{"OneSecond", {1, 0}, -10'000'000},
        // 922337203685 s and 477580799 ns are 2^63 - 1 hundreds of nanoseconds.
        DueCase{"LargestThatFits", {922'337'203'685, 477'580'799}, -std::numeric_limits<std::int64_t>::max()},
        DueCase{"OneHundredTooMany", {922'337'203'685, 477'580'800}, std::nullopt},
        DueCase{"OneSecondTooMany", {922'337'203'686, 0}, std::nullopt},
        DueCase{"LongestDuration", {kU64Max, 999'999'999}, std::nullopt}),
    kCaseName);

struct PeriodCase {
  const char* name;
  bool caps_read;
  std::uint32_t period_min;
  std::uint32_t period;
};

class MinimumPeriod : public testing::TestWithParam<PeriodCase> {};

TEST_P(MinimumPeriod, IsTheReportedMinimumOrOneMillisecond) {
  EXPECT_EQ(minimum_period_from(GetParam().caps_read, GetParam().period_min), GetParam().period);
}

INSTANTIATE_TEST_SUITE_P(Answers, MinimumPeriod,
                         testing::Values(PeriodCase{"Reported", true, 1, 1},
                                         PeriodCase{"ReportedCoarse", true, 15, 15},
                                         PeriodCase{"QueryFailed", false, 15, 1},
                                         PeriodCase{"ReportedZero", true, 0, 1}),
                         kCaseName);

struct MillisecondsCase {
  const char* name;
  SleepDuration duration;
  std::uint64_t milliseconds;
};

class SleepMilliseconds : public testing::TestWithParam<MillisecondsCase> {};

TEST_P(SleepMilliseconds, RoundsDownAndSaturates) {
  EXPECT_EQ(sleep_milliseconds(GetParam().duration), GetParam().milliseconds);
}

INSTANTIATE_TEST_SUITE_P(Durations, SleepMilliseconds,
                         testing::Values(MillisecondsCase{"NinetyNine", {0, 99 * kMs}, 99},
                                         MillisecondsCase{"FractionIsDropped", {0, 99'300'000}, 99},
                                         MillisecondsCase{"BelowOneMillisecond", {0, 999'999}, 0},
                                         MillisecondsCase{"SecondsAndMilliseconds", {2, 5 * kMs}, 2005},
                                         MillisecondsCase{
                                             "LongestDuration", {kU64Max, 999'999'999}, kU64Max}),
                         kCaseName);

struct NormalizedCase {
  const char* name;
  std::uint64_t seconds;
  std::uint32_t nanoseconds;
  SleepDuration duration;
};

class Normalized : public testing::TestWithParam<NormalizedCase> {};

TEST_P(Normalized, CarriesWholeSecondsOutOfTheNanoseconds) {
  EXPECT_EQ(normalized(GetParam().seconds, GetParam().nanoseconds), GetParam().duration);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, Normalized,
    testing::Values(NormalizedCase{"AlreadyNormal", 1, 999'999'999, {1, 999'999'999}},
                    NormalizedCase{"OneCarried", 1, 1'500'000'000, {2, 500'000'000}},
                    NormalizedCase{"LargestNanoseconds", 0, 0xFFFF'FFFF, {4, 294'967'295}},
                    NormalizedCase{"SaturatesAtTheLongest", kU64Max, 1'000'000'000, {kU64Max, 999'999'999}}),
    kCaseName);

struct DeadlineCase {
  const char* name;
  PaceClock::time_point now;
  SleepDuration duration;
  PaceClock::time_point deadline;
};

class DeadlineAfter : public testing::TestWithParam<DeadlineCase> {};

TEST_P(DeadlineAfter, AddsTheDurationOrStopsAtTheClocksEnd) {
  EXPECT_EQ(deadline_after(GetParam().now, GetParam().duration), GetParam().deadline);
}

constexpr PaceClock::time_point kSomeInstant{std::chrono::seconds(1000)};
constexpr PaceClock::time_point kEnd = PaceClock::time_point::max();

INSTANTIATE_TEST_SUITE_P(
    Durations, DeadlineAfter,
    testing::Values(
        DeadlineCase{"OneMillisecond", kSomeInstant, {0, kMs}, kSomeInstant + std::chrono::milliseconds(1)},
        DeadlineCase{"SecondsAndNanoseconds",
                     kSomeInstant,
                     {3, 7},
                     kSomeInstant + std::chrono::nanoseconds(3'000'000'007)},
        DeadlineCase{"ExactlyTheEnd", kEnd - std::chrono::nanoseconds(1), {0, 1}, kEnd},
        DeadlineCase{"PastTheEndInNanoseconds", kEnd - std::chrono::nanoseconds(1), {0, 2}, kEnd},
        DeadlineCase{"PastTheEndInSeconds", kSomeInstant, {kU64Max, 0}, kEnd}),
    kCaseName);

// What a sleep asks of the system, from the call record.

// The calls a sleep may make, each as "operation detail".
std::vector<std::string> sleep_calls() {
  static const std::set<std::string> kSleepOperations = {
      "CreateWaitableTimerExW", "SetWaitableTimer", "WaitForMultipleObjects", "timeBeginPeriod", "Sleep",
      "timeEndPeriod",          "CloseHandle"};
  std::vector<std::string> calls;
  for (const auto& call : winsim::RecordedCalls()) {
    if (!kSleepOperations.contains(call.operation)) continue;
    calls.push_back(call.detail.empty() ? call.operation : call.operation + " " + call.detail);
  }
  return calls;
}

// The distinct handles the timer calls went to.
std::set<std::uintptr_t> timer_targets() {
  std::set<std::uintptr_t> targets;
  for (const auto& call : winsim::RecordedCalls()) {
    if (call.operation == "SetWaitableTimer" || call.operation == "WaitForMultipleObjects" ||
        call.operation == "CloseHandle") {
      targets.insert(call.target);
    }
  }
  return targets;
}

const std::string kCreate = "CreateWaitableTimerExW flags=2 access=0x1f0003";
const std::string kWait = "WaitForMultipleObjects";
const std::string kClose = "CloseHandle";
const std::string kBegin = "timeBeginPeriod period=1";
const std::string kEnd1 = "timeEndPeriod period=1";

std::string set_due(std::int64_t due) {
  return "SetWaitableTimer due=" + std::to_string(due) + " period=0";
}

std::string sleep_ms(int milliseconds) {
  return "Sleep milliseconds=" + std::to_string(milliseconds);
}

struct SequenceCase {
  const char* name;
  std::vector<SleepDuration> sleeps;  // one after another on one new thread
  std::function<void()> script;
  std::vector<std::string> calls;
};

void no_script() {}
void no_high_resolution_timer() {
  winsim::FailCall("CreateWaitableTimerExW", ERROR_INVALID_PARAMETER);
}
void set_fails() {
  winsim::FailCall("SetWaitableTimer", ERROR_INVALID_PARAMETER);
}
void wait_fails() {
  winsim::FailCall("WaitForMultipleObjects", ERROR_INVALID_HANDLE);
}

class PreciseSleepCalls : public testing::TestWithParam<SequenceCase> {
 protected:
  void TearDown() override {
    winsim::StopRecordingCalls();
    winsim::ClearCallScripts();
  }
};

// Each case runs on a thread of its own, so the thread's timer is made by its first sleep and closed as
// the thread ends, inside the record.
TEST_P(PreciseSleepCalls, AsksTheSystemForTheseCallsAndNeverEndsEarly) {
  GetParam().script();
  winsim::StartRecordingCalls();
  std::thread sleeper([this] {
    for (const SleepDuration& duration : GetParam().sleeps) {
      const auto start = PaceClock::now();
      const auto ended = precise_sleep(duration.seconds, duration.nanoseconds);
      EXPECT_GE(ended - start,
                std::chrono::nanoseconds(duration.seconds * 1'000'000'000 + duration.nanoseconds));
    }
  });
  sleeper.join();
  winsim::StopRecordingCalls();
  EXPECT_EQ(sleep_calls(), GetParam().calls);
  EXPECT_LE(timer_targets().size(), 1u) << "a thread uses one timer for all its sleeps";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, PreciseSleepCalls,
    testing::Values(
        SequenceCase{"OneMillisecondWaitsPointThreeOnTheTimer",
                     {{0, kMs}},
                     no_script,
                     {kCreate, set_due(-3000), kWait, kClose}},
        SequenceCase{"TwoMillisecondsWaitOnePointThreeOnTheTimer",
                     {{0, 2 * kMs}},
                     no_script,
                     {kCreate, set_due(-13'000), kWait, kClose}},
        SequenceCase{"HalfMillisecondOnlySpins", {{0, 500'000}}, no_script, {kCreate, kClose}},
        SequenceCase{"HundredMillisecondsWait99Point3OnTheTimer",
                     {{0, 100 * kMs}},
                     no_script,
                     {kCreate, set_due(-993'000), kWait, kClose}},
        SequenceCase{"LaterSleepsReuseTheThreadsTimer",
                     {{0, kMs}, {0, 500'000}, {0, 2 * kMs}},
                     no_script,
                     {kCreate, set_due(-3000), kWait, set_due(-13'000), kWait, kClose}},
        SequenceCase{"WithoutTheTimerSleepsBetweenPeriodCalls",
                     {{0, 100 * kMs}},
                     no_high_resolution_timer,
                     {kCreate, kBegin, sleep_ms(99), kEnd1}},
        SequenceCase{
            "WithoutTheTimerOneMillisecondOnlySpins", {{0, kMs}}, no_high_resolution_timer, {kCreate}},
        SequenceCase{"AThreadWithoutTheTimerNeverAsksAgain",
                     {{0, 2 * kMs}, {0, 2 * kMs}},
                     no_high_resolution_timer,
                     {kCreate, kBegin, sleep_ms(1), kEnd1, kBegin, sleep_ms(1), kEnd1}},
        SequenceCase{"AFailedSetFallsBackToTheSleep",
                     {{0, 100 * kMs}},
                     set_fails,
                     {kCreate, set_due(-993'000), kBegin, sleep_ms(99), kEnd1, kClose}},
        SequenceCase{"AFailedWaitFallsBackToTheSleep",
                     {{0, 100 * kMs}},
                     wait_fails,
                     {kCreate, set_due(-993'000), kWait, kBegin, sleep_ms(99), kEnd1, kClose}},
        SequenceCase{
            "AFailedSetIsRetriedOnTheNextSleep",
            {{0, 2 * kMs}, {0, 2 * kMs}},
            set_fails,
            {kCreate, set_due(-13'000), kBegin, sleep_ms(1), kEnd1, set_due(-13'000), kWait, kClose}}),
    kCaseName);

TEST(PreciseSleep, EachThreadHasATimerOfItsOwn) {
  winsim::StartRecordingCalls();
  // Both timers are open at once, so a closed one's handle value cannot come back as the other's.
  std::latch both_slept(2);
  const auto sleeper = [&both_slept] {
    precise_sleep(0, 2 * kMs);
    both_slept.arrive_and_wait();
  };
  std::thread first(sleeper);
  std::thread second(sleeper);
  first.join();
  second.join();
  winsim::StopRecordingCalls();
  std::set<std::uintptr_t> set_targets;
  for (const auto& call : winsim::RecordedCalls("SetWaitableTimer")) set_targets.insert(call.target);
  EXPECT_EQ(set_targets.size(), 2u);
  EXPECT_EQ(winsim::RecordedCalls("CreateWaitableTimerExW").size(), 2u);
  EXPECT_EQ(winsim::RecordedCalls("CloseHandle").size(), 2u);
}

TEST(PreciseSleep, ATimerLivesUntilItsThreadEnds) {
  const std::size_t live_before = winsim::LiveHandleCount();
  std::thread sleeper([live_before] {
    precise_sleep(0, kMs);
    EXPECT_EQ(winsim::LiveHandleCount(), live_before + 1);
  });
  sleeper.join();
  EXPECT_EQ(winsim::LiveHandleCount(), live_before);
}

}  // namespace
}  // namespace quorv::capture
