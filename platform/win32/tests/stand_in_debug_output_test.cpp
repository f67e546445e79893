#include <gtest/gtest.h>
#include <platform/sim/debug_output.h>
#include <platform/win32.h>

#include <string>
#include <vector>

namespace {

TEST(StandInDebugOutputTest, KeepsEveryStringInOrderAndIgnoresNull) {
  winsim::ClearDebugOutput();
  OutputDebugStringW(reinterpret_cast<LPCWSTR>(u"first\r\n"));
  OutputDebugStringW(nullptr);
  OutputDebugStringW(reinterpret_cast<LPCWSTR>(u""));
  OutputDebugStringW(reinterpret_cast<LPCWSTR>(u"second"));
  EXPECT_EQ(winsim::DebugOutput(), (std::vector<std::u16string>{u"first\r\n", u"", u"second"}));
  winsim::ClearDebugOutput();
  EXPECT_TRUE(winsim::DebugOutput().empty());
}

}  // namespace
