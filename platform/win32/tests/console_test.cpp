#include <platform/win32.h>

#include <gtest/gtest.h>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

// A program learns whether its output goes to a person from this call, so redirected output must say no.
TEST(Console, APipeIsNoConsole) {
  PipePair pipe = make_pipe();
  for (const HANDLE end : {pipe.read.get(), pipe.write.get()}) {
    DWORD mode = 0xFFFF;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetConsoleMode(end, &mode));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

}  // namespace
}  // namespace winsim::testing
