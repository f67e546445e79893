// The stand-in's console is a terminal; Windows has none to open here, so these cases are the stand-in's.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <platform/win32.h>

#include <gtest/gtest.h>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

TEST(StandInConsole, ATerminalIsAConsoleWithTheDefaultOutputMode) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  DWORD mode = 0;
  EXPECT_TRUE(GetConsoleMode(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(terminal)), &mode))
      << GetLastError();
  EXPECT_EQ(mode, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
  close(terminal);
}

TEST(StandInConsole, StandardHandlesAreTheFirstThreeDescriptors) {
  EXPECT_EQ(GetStdHandle(STD_INPUT_HANDLE), reinterpret_cast<HANDLE>(0));
  EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), reinterpret_cast<HANDLE>(2));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetStdHandle(7), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace winsim::testing
