#include <platform/win32.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

TEST(Pipes, DeliverWhatWasWrittenThenReportBrokenPipeOnceWritersAreGone) {
  const Pipe pipe = make_pipe(false);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(pipe.write, "frame", 5, &written, nullptr));
  EXPECT_EQ(written, 5u);

  char buffer[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(pipe.read, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "frame");

  // Bytes written before the close are still delivered; only then does the pipe end.
  ASSERT_TRUE(WriteFile(pipe.write, "last", 4, &written, nullptr));
  ASSERT_TRUE(CloseHandle(pipe.write));
  EXPECT_EQ(read_pipe_to_end(pipe.read), "last");
  got = 99;
  EXPECT_FALSE(ReadFile(pipe.read, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(CloseHandle(pipe.read));
}

// Runs in a fresh process with the default SIGPIPE action, as a program that never touched signals
// has: a write to a pipe without a reader must come back as an error, not end the process.
TEST(PipesDeathTest, WriteWithoutReaderFailsWithNoDataInsteadOfKillingTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);
        const Pipe pipe = make_pipe(false);
        CloseHandle(pipe.read);
        DWORD written = 99;
        const BOOL ok = WriteFile(pipe.write, "x", 1, &written, nullptr);
        std::exit(!ok && GetLastError() == ERROR_NO_DATA && written == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

HANDLE closed_handle() {
  const Pipe pipe = make_pipe(false);
  CloseHandle(pipe.write);
  CloseHandle(pipe.read);
  return pipe.read;
}

struct BadHandleCase {
  const char* name;
  std::function<HANDLE()> make;
};

void PrintTo(const BadHandleCase& c, std::ostream* out) {
  *out << c.name;
}

class BadHandle : public ::testing::TestWithParam<BadHandleCase> {};

TEST_P(BadHandle, IsRefusedWithInvalidHandle) {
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
}

INSTANTIATE_TEST_SUITE_P(Handles, BadHandle,
                         ::testing::Values(BadHandleCase{"Null", [] { return HANDLE{nullptr}; }},
                                           BadHandleCase{"InvalidValue", [] { return INVALID_HANDLE_VALUE; }},
                                           BadHandleCase{"AlreadyClosed", closed_handle}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seen_by_other = 0;
  std::thread other([&] {
    SetLastError(ERROR_BROKEN_PIPE);
    seen_by_other = GetLastError();
  });
  other.join();
  EXPECT_EQ(seen_by_other, ERROR_BROKEN_PIPE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace winsim::testing
