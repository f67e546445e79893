// The stand-in answers as a service would, with the console session of its world: Wine runs as an
// ordinary user with sessions of its own, so these cases run against the stand-in only.

#include <platform/sim/call_script.h>
#include <platform/sim/win32_control.h>
#include <platform/sim/world.h>
#include <platform/win32.h>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

class StandInTokens : public ::testing::Test {
 protected:
  void TearDown() override {
    RevertToSelf();
    ClearCallScripts();
    SetWorld(DefaultWorld());
  }
};

void set_console_session(std::optional<std::uint32_t> session) {
  World world = DefaultWorld();
  world.console_session = session;
  SetWorld(world);
}

DWORD enable_base_priority(HANDLE token) {
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  EXPECT_TRUE(LookupPrivilegeValueW(nullptr, SE_INC_BASE_PRIORITY_NAME, &privileges.Privileges[0].Luid));
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
  return GetLastError();
}

TEST_F(StandInTokens, ConsoleSessionIsTheWorlds) {
  set_console_session(3);
  EXPECT_EQ(WTSGetActiveConsoleSessionId(), 3u);
  set_console_session(std::nullopt);
  EXPECT_EQ(WTSGetActiveConsoleSessionId(), 0xFFFFFFFFu);
  HANDLE token = nullptr;
  EXPECT_FALSE(WTSQueryUserToken(0xFFFFFFFF, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
}

TEST_F(StandInTokens, OnlyTheConsoleSessionHasAUserToken) {
  set_console_session(2);
  HANDLE token = nullptr;
  EXPECT_FALSE(WTSQueryUserToken(1, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  EXPECT_EQ(token, nullptr);
  ASSERT_TRUE(WTSQueryUserToken(2, &token)) << GetLastError();
  const OwnedHandle user(token);
  EXPECT_EQ(HandleKindOf(user.get()), "token");
}

TEST_F(StandInTokens, ImpersonationIsPerThreadUntilRevertToSelf) {
  set_console_session(2);
  HANDLE token = nullptr;
  ASSERT_TRUE(WTSQueryUserToken(2, &token));
  const OwnedHandle user(token);
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateTokenEx(user.get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                               TokenImpersonation, &duplicate));
  const OwnedHandle impersonation(duplicate);

  EXPECT_EQ(ThreadImpersonationSession(), std::nullopt);
  ASSERT_TRUE(ImpersonateLoggedOnUser(impersonation.get()));
  EXPECT_EQ(ThreadImpersonationSession(), 2u);
  std::optional<DWORD> other = 99;
  std::thread([&other] { other = ThreadImpersonationSession(); }).join();
  EXPECT_EQ(other, std::nullopt);
  ASSERT_TRUE(RevertToSelf());
  EXPECT_EQ(ThreadImpersonationSession(), std::nullopt);

  HANDLE own = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own));
  const OwnedHandle process(own);
  ASSERT_TRUE(ImpersonateLoggedOnUser(process.get()));
  EXPECT_EQ(ThreadImpersonationSession(), 0u) << "the service's own session";
}

TEST_F(StandInTokens, TheServiceHoldsTheBasePriorityPrivilegeAndTheUserDoesNot) {
  HANDLE own = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &own));
  const OwnedHandle process(own);
  EXPECT_EQ(enable_base_priority(process.get()), ERROR_SUCCESS);

  HANDLE token = nullptr;
  ASSERT_TRUE(WTSQueryUserToken(WTSGetActiveConsoleSessionId(), &token));
  const OwnedHandle user(token);
  EXPECT_EQ(enable_base_priority(user.get()), ERROR_NOT_ALL_ASSIGNED);
}

TEST_F(StandInTokens, OtherProcessesTokensAreOutOfReach) {
  PROCESS_INFORMATION started;
  ASSERT_TRUE(start_process(nullptr, child_command(TEXT("exit 0")), FALSE, nullptr, started))
      << GetLastError();
  const ChildHandles child = own(started);
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenProcessToken(child.process.get(), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetThreadPriority(child.thread.get(), THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  WaitForSingleObject(child.process.get(), INFINITE);
}

TEST_F(StandInTokens, ScriptedCallsFailWithTheirCode) {
  FailCall("WTSQueryUserToken", ERROR_ACCESS_DENIED);
  FailCall("ImpersonateLoggedOnUser", ERROR_BAD_IMPERSONATION_LEVEL);
  FailCall("SetThreadPriority", ERROR_ACCESS_DENIED);
  HANDLE token = nullptr;
  EXPECT_FALSE(WTSQueryUserToken(WTSGetActiveConsoleSessionId(), &token));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(WTSQueryUserToken(WTSGetActiveConsoleSessionId(), &token)) << "the script fired once";
  const OwnedHandle user(token);
  EXPECT_FALSE(ImpersonateLoggedOnUser(user.get()));
  EXPECT_EQ(GetLastError(), ERROR_BAD_IMPERSONATION_LEVEL);
  EXPECT_EQ(ThreadImpersonationSession(), std::nullopt);
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(ThreadPriority(), THREAD_PRIORITY_NORMAL);
  ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(ThreadPriority(), THREAD_PRIORITY_HIGHEST);
  ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
}

}  // namespace
}  // namespace winsim::testing
