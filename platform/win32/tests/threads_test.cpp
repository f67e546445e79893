// The calling thread's priority and the performance counter.

#include <platform/win32.h>

#include <gtest/gtest.h>

#include <thread>

#include "win32_test_support.h"

namespace {

TEST(ThreadPriority, IsTheCallingThreadsOwnThroughThePseudoHandle) {
  const HANDLE self = GetCurrentThread();
  ASSERT_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
  ASSERT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_ABOVE_NORMAL)) << GetLastError();
  EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_ABOVE_NORMAL);
  int other = THREAD_PRIORITY_ERROR_RETURN;
  std::thread([&other] { other = GetThreadPriority(GetCurrentThread()); }).join();
  EXPECT_EQ(other, THREAD_PRIORITY_NORMAL) << "another thread keeps its own";

  EXPECT_FALSE(SetThreadPriority(self, 7));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_NORMAL));
  EXPECT_TRUE(CloseHandle(self)) << "closing the pseudo handle does nothing";
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

TEST(PerformanceCounter, CountsTenMillionTicksASecondAndNeverGoesBack) {
  LARGE_INTEGER frequency{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 10'000'000);
  LARGE_INTEGER first{};
  LARGE_INTEGER second{};
  ASSERT_TRUE(QueryPerformanceCounter(&first));
  ASSERT_TRUE(QueryPerformanceCounter(&second));
  EXPECT_GT(first.QuadPart, 0);
  EXPECT_GE(second.QuadPart, first.QuadPart);
}

}  // namespace
