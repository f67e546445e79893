#include <platform/win32.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "win32_test_support.h"

namespace {

using winsim::testing::WideString;

struct Enumeration {
  std::vector<HWND> seen;
  std::size_t stop_after = SIZE_MAX;  // the callback answers FALSE for this many-th window
};

BOOL WINAPI collect(HWND window, LPARAM context) {
  auto* enumeration = reinterpret_cast<Enumeration*>(context);
  enumeration->seen.push_back(window);
  return enumeration->seen.size() < enumeration->stop_after ? TRUE : FALSE;
}

std::vector<HWND> all_top_level_windows() {
  Enumeration enumeration;
  EXPECT_TRUE(EnumWindows(collect, reinterpret_cast<LPARAM>(&enumeration)));
  return enumeration.seen;
}

// Windows has a visible shell window in every session; Wine without a display has no top-level window at
// all to report.
constexpr const char* kNeedsWindows = "needs top-level windows, which Wine without a display does not have";

TEST(EnumWindows, ReportsEveryTopLevelWindowButTheDesktop) {
  QUORV_STAND_IN_ONLY(kNeedsWindows);
  const auto windows = all_top_level_windows();
  ASSERT_FALSE(windows.empty());
  for (HWND window : windows) {
    EXPECT_TRUE(IsWindow(window));
    EXPECT_NE(window, GetDesktopWindow());
  }
}

TEST(EnumWindows, StopsWhenTheCallbackSaysSoAndFails) {
  QUORV_STAND_IN_ONLY(kNeedsWindows);
  Enumeration enumeration{.stop_after = 1};
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(EnumWindows(collect, reinterpret_cast<LPARAM>(&enumeration)));
  EXPECT_EQ(enumeration.seen.size(), 1u);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the callback's last error is the only one";
}

// Reads the first visible window that has a title of at least two units with a buffer of `room` units.
struct TruncationCase {
  const char* name;
  int room;  // units; 0: the title's length plus one
};

void PrintTo(const TruncationCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowTextTruncation : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(WindowTextTruncation, KeepsRoomForTheTerminator) {
  QUORV_STAND_IN_ONLY(kNeedsWindows);
  WideString title;
  HWND titled = nullptr;
  for (HWND window : all_top_level_windows()) {
    WCHAR buffer[512];
    const int length = GetWindowTextW(window, buffer, 512);
    if (length >= 2) {
      title.assign(buffer, static_cast<std::size_t>(length));
      titled = window;
      break;
    }
  }
  ASSERT_NE(titled, nullptr) << "no window with a title";
  const int room = GetParam().room != 0 ? GetParam().room : static_cast<int>(title.size()) + 1;
  WideString buffer(static_cast<std::size_t>(room) + 1, WCHAR{'#'});
  const int copied = GetWindowTextW(titled, buffer.data(), room);
  const int expected = room - 1 < static_cast<int>(title.size()) ? room - 1 : static_cast<int>(title.size());
  EXPECT_EQ(copied, expected);
  EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(expected)),
            title.substr(0, static_cast<std::size_t>(expected)));
  EXPECT_EQ(buffer[static_cast<std::size_t>(expected)], WCHAR{0});
  EXPECT_EQ(buffer[static_cast<std::size_t>(room)], WCHAR{'#'}) << "nothing written past the buffer";
}

INSTANTIATE_TEST_SUITE_P(Rooms, WindowTextTruncation,
                         ::testing::Values(TruncationCase{"ExactRoom", 0}, TruncationCase{"MoreRoom", 512},
                                           TruncationCase{"RoomForOneUnit", 2},
                                           TruncationCase{"RoomForTheTerminatorOnly", 1}));

struct InvalidWindowCase {
  const char* name;
  HWND window;
};

void PrintTo(const InvalidWindowCase& c, std::ostream* out) {
  *out << c.name;
}

class InvalidWindow : public ::testing::TestWithParam<InvalidWindowCase> {};

TEST_P(InvalidWindow, IsNeitherAWindowNorVisibleNorTitled) {
  HWND window = GetParam().window;
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));
  WCHAR buffer[8] = {'#', '#'};
  EXPECT_EQ(GetWindowTextW(window, buffer, 8), 0);
}

TEST_P(InvalidWindow, HasNoTextForAReason) {
  QUORV_STAND_IN_ONLY("Wine leaves the last error as it was");
  WCHAR buffer[8] = {'#', '#'};
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetWindowTextW(GetParam().window, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_P(InvalidWindow, HasNoRectangleAndNoMonitor) {
  RECT rect{};
  EXPECT_FALSE(GetWindowRect(GetParam().window, &rect));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(MonitorFromWindow(GetParam().window, MONITOR_DEFAULTTONULL), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Handles, InvalidWindow,
    ::testing::Values(
        InvalidWindowCase{"Null", nullptr},
        // A value no session hands out: window handles are 32-bit values with the low bits clear.
        InvalidWindowCase{"NeverHandedOut", reinterpret_cast<HWND>(std::uintptr_t{0x7FFFFFF4})}));

TEST(GetDesktopWindow, IsAWindow) {
  HWND desktop = GetDesktopWindow();
  ASSERT_NE(desktop, nullptr);
  EXPECT_TRUE(IsWindow(desktop));
}

TEST(GetDesktopWindow, CoversThePrimaryMonitor) {
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &rect)) << GetLastError();
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_GT(rect.right, 0);
  EXPECT_GT(rect.bottom, 0);
  EXPECT_NE(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTONULL), nullptr);
}

}  // namespace
