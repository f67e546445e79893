#include <platform/win32.h>

#include <gtest/gtest.h>

#include <string>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

constexpr const WCHAR* kName = TEXT("QUORV_ENVIRONMENT_TEST");

class Environment : public ::testing::Test {
 protected:
  void TearDown() override { SetEnvironmentVariableW(kName, nullptr); }
};

TEST_F(Environment, AValueIsReadBackWithItsLengthOrTheRoomItNeeds) {
  ASSERT_TRUE(SetEnvironmentVariableW(kName, TEXT("caf\u00E9 \U0001F600")));
  WCHAR small[4];
  // Seven UTF-16 units and the terminator.
  EXPECT_EQ(GetEnvironmentVariableW(kName, small, 4), 8u);
  EXPECT_EQ(GetEnvironmentVariableW(kName, nullptr, 0), 8u);
  WCHAR exact[8];
  ASSERT_EQ(GetEnvironmentVariableW(kName, exact, 8), 7u);
  EXPECT_EQ(WideString(exact), WideString(TEXT("caf\u00E9 \U0001F600")));
}

TEST_F(Environment, AnEmptyValueIsSetAndAnUnsetOneIsNotFound) {
  ASSERT_TRUE(SetEnvironmentVariableW(kName, TEXT("")));
  WCHAR buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(GetEnvironmentVariableW(kName, buffer, 4), 0u);
  EXPECT_EQ(buffer[0], WCHAR{});

  ASSERT_TRUE(SetEnvironmentVariableW(kName, nullptr));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetEnvironmentVariableW(kName, buffer, 4), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

}  // namespace
}  // namespace winsim::testing
