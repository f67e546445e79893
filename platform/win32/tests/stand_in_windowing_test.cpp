// The stand-in's windows are those of its world (platform/sim/world.h); Wine's are its own, so these
// cases run against the stand-in only.

#include <platform/sim/win32_control.h>
#include <platform/sim/world.h>
#include <platform/win32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32_test_support.h"

namespace {

using winsim::testing::WideString;

class StandInWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::World world;
    world.windows = {winsim::WorldWindow{"Top", {0, 0, 100, 100}, true},
                     winsim::WorldWindow{"Hidden", {0, 0, 10, 10}, false},
                     // 3 units before the pair: the pair straddles a 5-unit buffer's last place.
                     winsim::WorldWindow{"abc\xF0\x9F\x98\x80", {0, 0, 10, 10}, true}};
    winsim::SetWorld(world);
  }
  void TearDown() override {
    winsim::ClearCallScripts();
    winsim::SetWorld(winsim::DefaultWorld());
  }
};

BOOL WINAPI collect(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

std::vector<HWND> enumerate(BOOL expected_result = TRUE) {
  std::vector<HWND> seen;
  EXPECT_EQ(EnumWindows(collect, reinterpret_cast<LPARAM>(&seen)), expected_result);
  return seen;
}

WideString text_of(HWND window, int room) {
  WideString buffer(static_cast<std::size_t>(room), WCHAR{'#'});
  const int copied = GetWindowTextW(window, buffer.data(), room);
  return buffer.substr(0, static_cast<std::size_t>(copied));
}

TEST_F(StandInWindows, EnumeratesTheWorldsWindowsInZOrderHiddenOnesToo) {
  const std::vector<HWND> expected = {winsim::WorldWindowHandle(0), winsim::WorldWindowHandle(1),
                                      winsim::WorldWindowHandle(2)};
  EXPECT_EQ(enumerate(), expected);
  EXPECT_EQ(winsim::WorldWindowHandle(3), nullptr);
}

TEST_F(StandInWindows, VisibilityAndTextComeFromTheWorld) {
  const auto windows = enumerate();
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_TRUE(IsWindowVisible(windows[0]));
  EXPECT_FALSE(IsWindowVisible(windows[1]));
  EXPECT_TRUE(IsWindow(windows[1]));
  EXPECT_EQ(text_of(windows[0], 512), TEXT("Top"));
  EXPECT_EQ(text_of(windows[2], 512), TEXT("abc\U0001F600"));
}

TEST_F(StandInWindows, TruncationMaySplitASurrogatePair) {
  const HWND window = winsim::WorldWindowHandle(2);
  EXPECT_EQ(text_of(window, 5), WideString(TEXT("abc\U0001F600")).substr(0, 4));
}

TEST_F(StandInWindows, HandlesOfAnEarlierWorldAreStale) {
  const HWND old = winsim::WorldWindowHandle(0);
  winsim::SetWorld(winsim::DefaultWorld());
  EXPECT_FALSE(IsWindow(old));
  EXPECT_FALSE(IsWindowVisible(old));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(text_of(old, 16), WideString());
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_NE(winsim::WorldWindowHandle(0), old);
}

TEST_F(StandInWindows, ScriptedEnumWindowsFailureCallsNothingBack) {
  winsim::FailCall("EnumWindows", ERROR_ACCESS_DENIED);
  EXPECT_TRUE(enumerate(FALSE).empty());
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(enumerate().size(), 3u) << "the script fired once";
}

TEST_F(StandInWindows, LimitedEnumWindowsReportsOnlyTheTopWindows) {
  winsim::LimitCall("EnumWindows", 1);
  EXPECT_EQ(enumerate(), std::vector<HWND>{winsim::WorldWindowHandle(0)});
}

TEST_F(StandInWindows, ScriptedWindowCallsFailForTheirTargetOnly) {
  const HWND top = winsim::WorldWindowHandle(0);
  const HWND last = winsim::WorldWindowHandle(2);
  winsim::FailCall("IsWindowVisible", ERROR_ACCESS_DENIED, {.target = winsim::TargetOf(top)});
  winsim::FailCall("GetWindowTextW", ERROR_ACCESS_DENIED, {.target = winsim::TargetOf(top)});
  EXPECT_TRUE(IsWindowVisible(last));
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_EQ(text_of(top, 16), WideString());
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(text_of(top, 16), TEXT("Top"));
}

TEST_F(StandInWindows, ScriptedCaseMappingFails) {
  winsim::FailCall("LCMapStringEx", ERROR_NOT_ENOUGH_MEMORY);
  WCHAR out[4];
  EXPECT_EQ(LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, TEXT("AB"), 2, out, 4, nullptr, nullptr, 0),
            0);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(StandInWorld, DefaultDesktopHasTheShellWindow) {
  ASSERT_NE(winsim::WorldWindowHandle(0), nullptr);
  EXPECT_EQ(text_of(winsim::WorldWindowHandle(0), 512), TEXT("Program Manager"));
  EXPECT_TRUE(IsWindowVisible(winsim::WorldWindowHandle(0)));
  EXPECT_TRUE(IsWindowVisible(GetDesktopWindow()));
}

}  // namespace
