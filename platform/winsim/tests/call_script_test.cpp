/*
 * Tests the call scripts by queuing them with FailCall, LimitCall and SucceedWithoutObject,
 * feeding calls straight into detail::OnCall and reading the outcome it returns. Recording is
 * tested through StartRecordingCalls, StopRecordingCalls and RecordedCalls. Scripts and the
 * recording are shared state that outlives a test, so the fixture's TearDown clears both after
 * each test that uses it. A parameterized suite runs five scripts through the same ten calls.
 * Separate tests cover targeted scripts, limits, success without an object, and recording.
 */
#include "platform/sim/call_script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace winsim {
namespace {

// Two targets that the tests only need to be distinct from each other.
constexpr std::uintptr_t kFirst = 0x10;
constexpr std::uintptr_t kSecond = 0x20;

class CallScriptTest : public ::testing::Test {
 protected:
  // Without this, a script a test left unfired, or a recording left on, would change what later
  // tests see.
  void TearDown() override {
    ClearCallScripts();
    StopRecordingCalls();
  }

  // The error each of `calls` consecutive calls on `target` gets (0: none).
  static std::vector<std::uint32_t> errors_of(const char* operation, std::uintptr_t target, int calls) {
    std::vector<std::uint32_t> errors;
    for (int i = 0; i < calls; ++i) errors.push_back(detail::OnCall(operation, target).error);
    return errors;
  }
};

struct ScriptCase {
  const char* name;
  // The cases' captureless lambdas convert to this plain function pointer, and calling it queues
  // the case's scripts.
  void (*script)();
  // What five calls on kFirst, then five on kSecond, see.
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> second;
};

// gtest prints a parameter through this, so a failure shows the case's name instead of its raw
// bytes.
void PrintTo(const ScriptCase& c, std::ostream* out) {
  *out << c.name;
}

class Scripts : public CallScriptTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(Scripts, FireOnTheMatchingCallOnly) {
  GetParam().script();
  EXPECT_EQ(errors_of("Op", kFirst, 5), GetParam().first);
  EXPECT_EQ(errors_of("Op", kSecond, 5), GetParam().second);
  // In every case the scripts for "Op" have fired by now, and the one for "Other" never sees a
  // matching call, so one more call sees no error.
  EXPECT_EQ(errors_of("Op", kFirst, 1), std::vector<std::uint32_t>{0}) << "a fired script is gone";
}

INSTANTIATE_TEST_SUITE_P(
    CallScript, Scripts,
    ::testing::Values(
        ScriptCase{"NextCallOfAnyTarget", [] { FailCall("Op", 5); }, {5, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        ScriptCase{"ThirdCall", [] { FailCall("Op", 6, {.nth = 3}); }, {0, 0, 6, 0, 0}, {0, 0, 0, 0, 0}},
        ScriptCase{"OnlyTheTarget",
                   [] { FailCall("Op", 7, {.target = kSecond}); },
                   {0, 0, 0, 0, 0},
                   {7, 0, 0, 0, 0}},
        ScriptCase{"QueuedScriptsFireOneAfterTheOther",
                   [] {
                     FailCall("Op", 1);
                     // This script only starts counting after the one above fires on call 1, so
                     // calls 2 and 3 are its first and second, and it fires on call 3.
                     FailCall("Op", 2, {.nth = 2});
                   },
                   {1, 0, 2, 0, 0},
                   {0, 0, 0, 0, 0}},
        ScriptCase{
            "OtherOperationsAreNotCounted", [] { FailCall("Other", 9); }, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CallScriptTest, ATargetedScriptWinsOverOneForAnyTargetAndBothCountTheCall) {
  FailCall("Op", 1);
  FailCall("Op", 2, {.target = kFirst});
  // Both scripts match the first call on kFirst. The targeted one gives it error 2, and the
  // any-target one counts it too, which uses up its single call, so the second call sees 0.
  EXPECT_EQ(errors_of("Op", kFirst, 2), (std::vector<std::uint32_t>{2, 0}));
}

TEST_F(CallScriptTest, ALimitLetsTheCallSucceedWithLessWork) {
  LimitCall("Op", 3, {.target = kFirst});
  const auto outcome = detail::OnCall("Op", kFirst);
  EXPECT_FALSE(outcome.failed());
  EXPECT_EQ(outcome.limit, 3u);
  // A fired limit is gone, and no limit shows as UINT64_MAX.
  EXPECT_EQ(detail::OnCall("Op", kFirst).limit, UINT64_MAX);
}

TEST_F(CallScriptTest, ACallScriptedToSucceedWithoutAnObjectFailsNothingAndDoesAllItsOtherWork) {
  SucceedWithoutObject("Op", {.target = kFirst, .nth = 2});
  // With nth 2, the first matching call is passed over.
  EXPECT_FALSE(detail::OnCall("Op", kFirst).without_object);
  const auto outcome = detail::OnCall("Op", kFirst);
  EXPECT_TRUE(outcome.without_object);
  EXPECT_FALSE(outcome.failed());
  EXPECT_EQ(outcome.limit, UINT64_MAX);
  EXPECT_FALSE(detail::OnCall("Op", kFirst).without_object) << "a fired script is gone";
}

TEST_F(CallScriptTest, RecordingKeepsCallsInOrderOnlyWhileItIsOn) {
  detail::OnCall("Before", kFirst);
  StartRecordingCalls();
  // The third argument is the call's detail text, and a call made without it records an empty one,
  // as Close shows below.
  detail::OnCall("Write", kFirst, "bytes=4");
  detail::OnCall("Close", kSecond);
  detail::OnCall("Write", kSecond, "bytes=0");
  StopRecordingCalls();
  detail::OnCall("After", kFirst);

  EXPECT_EQ(RecordedCalls(),
            (std::vector<RecordedCall>{
                {"Write", kFirst, "bytes=4"}, {"Close", kSecond, ""}, {"Write", kSecond, "bytes=0"}}));
  // Passing an operation name keeps only that operation's calls, still in order.
  EXPECT_EQ(RecordedCalls("Close"), (std::vector<RecordedCall>{{"Close", kSecond, ""}}));
  StartRecordingCalls();
  EXPECT_TRUE(RecordedCalls().empty()) << "a new recording starts empty";
}

}  // namespace
}  // namespace winsim
