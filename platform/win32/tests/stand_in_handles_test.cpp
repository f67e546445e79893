// Cases only the stand-in can run: they read its handle table and call records, or depend on POSIX
// underneath. Their suites start with "StandIn".

#include <platform/sim/win32_control.h>
#include <platform/win32.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

class StandInHandles : public ::testing::Test {
 protected:
  void TearDown() override {
    StopRecordingCalls();
    ClearCallScripts();
    EXPECT_EQ(LiveHandleCount(), live_before_) << "a handle leaked";
  }

  // How often CloseHandle was called on each value while recording.
  static std::size_t closes_of(HANDLE handle) {
    std::size_t closes = 0;
    for (const auto& call : RecordedCalls("CloseHandle")) closes += call.target == TargetOf(handle) ? 1u : 0u;
    return closes;
  }

  std::size_t live_before_ = LiveHandleCount();
};

TEST_F(StandInHandles, EveryHandleHasAnEntryOfItsKindUntilItIsClosed) {
  PipePair pipe = make_pipe();
  EXPECT_EQ(LiveHandleCount(), live_before_ + 2);
  EXPECT_EQ(HandleKindOf(pipe.read.get()), "pipe");

  PROCESS_INFORMATION process;
  ASSERT_TRUE(start_process(nullptr, child_command(TEXT("exit 0")), FALSE, nullptr, process));
  EXPECT_EQ(LiveHandleCount(), live_before_ + 4);
  EXPECT_EQ(HandleKindOf(process.hProcess), "process");
  EXPECT_EQ(HandleKindOf(process.hThread), "thread");
  EXPECT_EQ(wait_for_exit(process), 0u);

  const HANDLE value = pipe.read.get();
  pipe.read.reset();
  EXPECT_EQ(HandleKindOf(value), std::nullopt);
  EXPECT_EQ(LiveHandleCount(), live_before_ + 1);
}

TEST_F(StandInHandles, AnOwnedHandleIsClosedExactlyOnceWhateverPathItTakes) {
  PipePair pipe = make_pipe();
  const HANDLE value = pipe.write.get();
  StartRecordingCalls();
  {
    OwnedHandle moved(std::move(pipe.write));
    OwnedHandle assigned;
    assigned = std::move(moved);
    assigned = std::move(assigned);
    moved.reset();
  }
  pipe.write.reset();
  EXPECT_EQ(closes_of(value), 1u);
}

TEST_F(StandInHandles, AFailedPipePairClosesBothEndsOnceAndKeepsTheFailingCode) {
  FailCall("SetHandleInformation", ERROR_ACCESS_DENIED);
  StartRecordingCalls();
  EXPECT_EQ(quorv::CreatePipePair(PipeInheritance::ReadEnd), std::nullopt);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  const auto closes = RecordedCalls("CloseHandle");
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_NE(closes[0].target, closes[1].target);
}

TEST_F(StandInHandles, ScriptedWritesFailOrShortenOnlyTheTargetedHandle) {
  PipePair pipe = make_pipe();
  PipePair other = make_pipe();
  FailNextWriteFile(pipe.write.get(), ERROR_NO_DATA);
  LimitNextWriteFile(pipe.write.get(), 2);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(other.write.get(), "abcd", 4, &written, nullptr));
  EXPECT_EQ(written, 4u);
  EXPECT_FALSE(WriteFile(pipe.write.get(), "abcd", 4, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
  EXPECT_TRUE(WriteFile(pipe.write.get(), "abcd", 4, &written, nullptr));
  EXPECT_EQ(written, 2u);
  EXPECT_TRUE(WriteFile(pipe.write.get(), "abcd", 4, &written, nullptr));
  EXPECT_EQ(written, 4u);
}

// Runs in a fresh process with the default SIGPIPE action, as a program that never touched signals
// has: a write to a pipe without a reader must come back as an error, not end the process.
TEST_F(StandInHandles, HandlesBelongToTheSimulatedProcessTheCreatingThreadActsAs) {
  const SimulatedProcessId outer = StartSimulatedProcess();
  const SimulatedProcessId inner = StartSimulatedProcess();
  EXPECT_NE(outer, 0u);
  EXPECT_NE(inner, outer);
  HANDLE outer_event = nullptr;
  HANDLE inner_event = nullptr;
  HANDLE duplicate = nullptr;
  {
    ActingAsProcess acting_outer(outer);
    {
      ActingAsProcess acting_inner(inner);
      inner_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    outer_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  quorv::OwnedHandle own_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), outer_event, GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  quorv::OwnedHandle own_duplicate(duplicate);
  EXPECT_EQ(HandleOwner(inner_event), inner);
  EXPECT_EQ(HandleOwner(outer_event), outer);
  EXPECT_EQ(HandleOwner(own_event.get()), 0u);
  EXPECT_EQ(HandleOwner(duplicate), 0u) << "a duplicate belongs to the duplicating thread's process";

  SetLastError(ERROR_ALREADY_EXISTS);
  EXPECT_EQ(EndSimulatedProcess(outer), 1u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "rundown is not the caller's error";
  EXPECT_FALSE(HandleKindOf(outer_event).has_value());
  EXPECT_EQ(HandleKindOf(inner_event), "event");
  EXPECT_EQ(HandleKindOf(duplicate), "event");
  EXPECT_EQ(EndSimulatedProcess(outer), 0u) << "nothing is left of it";
  EXPECT_EQ(EndSimulatedProcess(inner), 1u);
}

TEST(StandInPipesDeathTest, WriteWithoutReaderFailsInsteadOfKillingTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);
        PipePair pipe = make_pipe();
        pipe.read.reset();
        DWORD written = 99;
        const BOOL ok = WriteFile(pipe.write.get(), "x", 1, &written, nullptr);
        std::exit(!ok && GetLastError() == ERROR_NO_DATA && written == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace winsim::testing
