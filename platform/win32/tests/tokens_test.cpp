// Tokens of this process: privilege lookup and adjustment, duplication, impersonation, and the generic
// handle calls on token handles.

#include <platform/win32.h>

#include <gtest/gtest.h>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

OwnedHandle process_token() {
  HANDLE token = nullptr;
  EXPECT_TRUE(
      OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ADJUST_PRIVILEGES, &token))
      << GetLastError();
  return OwnedHandle(token);
}

TEST(LookupPrivilegeValueW, KnowsTheBasePriorityPrivilegeAndRefusesUnknownNames) {
  LUID luid{};
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_INC_BASE_PRIORITY_NAME, &luid)) << GetLastError();
  EXPECT_EQ(luid.LowPart, 14u);
  EXPECT_EQ(luid.HighPart, 0);
  EXPECT_FALSE(LookupPrivilegeValueW(nullptr, TEXT("SeNoSuchPrivilege"), &luid));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
}

TEST(AdjustTokenPrivileges, SucceedsAndTellsThroughTheLastErrorWhetherAllWereAssigned) {
  const OwnedHandle token = process_token();
  ASSERT_TRUE(token);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_INC_BASE_PRIORITY_NAME, &privileges.Privileges[0].Luid));
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  SetLastError(ERROR_INVALID_FUNCTION);
  EXPECT_TRUE(AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr));
  const DWORD answer = GetLastError();
  EXPECT_TRUE(answer == ERROR_SUCCESS || answer == ERROR_NOT_ALL_ASSIGNED) << answer;
}

TEST(DuplicateTokenEx, MakesATokenToImpersonateAndRefusesOtherHandles) {
  const OwnedHandle token = process_token();
  ASSERT_TRUE(token);
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateTokenEx(token.get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                               TokenImpersonation, &duplicate))
      << GetLastError();
  const OwnedHandle impersonation(duplicate);
  EXPECT_NE(duplicate, token.get());
  EXPECT_TRUE(ImpersonateLoggedOnUser(impersonation.get())) << GetLastError();
  EXPECT_TRUE(RevertToSelf()) << GetLastError();

  PipePair pipe = make_pipe();
  EXPECT_FALSE(DuplicateTokenEx(pipe.read.get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                                TokenPrimary, &duplicate));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ImpersonateLoggedOnUser(pipe.read.get()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(TokenHandles, DuplicateAndCloseLikeAnyHandle) {
  OwnedHandle token = process_token();
  ASSERT_TRUE(token);
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), token.get(), GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS))
      << GetLastError();
  const OwnedHandle duplicate_owner(duplicate);
  const HANDLE value = token.release();
  EXPECT_TRUE(CloseHandle(value));
  EXPECT_FALSE(CloseHandle(value)) << "a handle closes once";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE impersonation = nullptr;
  EXPECT_TRUE(DuplicateTokenEx(duplicate, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenImpersonation,
                               &impersonation))
      << "the duplicate outlives the original";
  const OwnedHandle impersonation_owner(impersonation);
}

}  // namespace
}  // namespace winsim::testing
