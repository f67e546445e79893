#include <platform/win32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

TEST(Pipes, DeliverWhatWasWrittenThenReportBrokenPipeOnceWritersAreGone) {
  PipePair pipe = make_pipe();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(pipe.write.get(), "frame", 5, &written, nullptr));
  EXPECT_EQ(written, 5u);

  char buffer[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(pipe.read.get(), buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "frame");

  // Bytes written before the close are still delivered; only then does the pipe end.
  ASSERT_TRUE(WriteFile(pipe.write.get(), "last", 4, &written, nullptr));
  ASSERT_TRUE(CloseHandle(pipe.write.release()));
  EXPECT_EQ(read_pipe_to_end(pipe.read.get()), "last");
  got = 99;
  EXPECT_FALSE(ReadFile(pipe.read.get(), buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_EQ(got, 0u);
}

TEST(Pipes, WriteWithoutReaderFailsWithNoData) {
  PipePair pipe = make_pipe();
  pipe.read.reset();
  DWORD written = 99;
  EXPECT_FALSE(WriteFile(pipe.write.get(), "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
  EXPECT_EQ(written, 0u);
}

HANDLE closed_handle() {
  PipePair pipe = make_pipe();
  const HANDLE value = pipe.read.get();
  pipe.read.reset();
  return value;
}

struct BadHandleCase {
  const char* name;
  std::function<HANDLE()> make;
};

void PrintTo(const BadHandleCase& c, std::ostream* out) {
  *out << c.name;
}

class BadHandle : public ::testing::TestWithParam<BadHandleCase> {};

TEST_P(BadHandle, IsRefusedWithInvalidHandleByEveryCall) {
  const HANDLE handle = GetParam().make();
  char buffer[4] = {};
  DWORD count = 99;

  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(ReadFile(handle, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(count, 0u);

  count = 99;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(WriteFile(handle, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(count, 0u);

  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  HANDLE duplicate = INVALID_HANDLE_VALUE;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE,
                               DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(duplicate, nullptr) << "a failed duplication leaves no handle behind";
}

INSTANTIATE_TEST_SUITE_P(Handles, BadHandle,
                         ::testing::Values(BadHandleCase{"Null", [] { return HANDLE{nullptr}; }},
                                           BadHandleCase{"NeverOpened",
                                                         [] { return reinterpret_cast<HANDLE>(0x12340); }},
                                           BadHandleCase{"AlreadyClosed", closed_handle}),
                         [](const auto& test) { return std::string(test.param.name); });

// INVALID_HANDLE_VALUE is also the value of GetCurrentProcess(): it names this process, which is no file
// and has not ended, and closing it does nothing.
TEST(Handles, TheCurrentProcessPseudoHandleIsNoFileAndNeverSignalled) {
  EXPECT_EQ(GetCurrentProcess(), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
  DWORD count = 99;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(count, 0u);
}

TEST(LastError, IsKeptPerThread) {
  // Plain atomics hand over between the threads: starting or joining a thread may itself set the last
  // error, so both values are read while both threads run.
  std::atomic<int> step{0};
  DWORD seen_by_other = 0;
  std::thread other([&] {
    SetLastError(ERROR_BROKEN_PIPE);
    step = 1;
    while (step != 2) std::this_thread::yield();
    seen_by_other = GetLastError();
  });
  SetLastError(ERROR_ACCESS_DENIED);
  while (step != 1) std::this_thread::yield();
  const DWORD seen_here = GetLastError();
  step = 2;
  other.join();
  EXPECT_EQ(seen_by_other, ERROR_BROKEN_PIPE);
  EXPECT_EQ(seen_here, ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace winsim::testing
