// Window rectangles and the monitors windows are on, in a world the test sets: Wine's monitors are its
// own, so these cases run against the stand-in only.

#include <platform/sim/call_script.h>
#include <platform/sim/win32_control.h>
#include <platform/sim/world.h>
#include <platform/win32.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>

namespace {

constexpr winsim::WorldOutputPlace kLeft{0, 0};    // primary, [0, 0, 1920, 1080]
constexpr winsim::WorldOutputPlace kRight{0, 1};   // [1920, 0, 3840, 1080]
constexpr winsim::WorldOutputPlace kSecond{1, 0};  // another adapter, [0, 1080, 1920, 2160]

// Window places in the world below, top first.
enum Window : std::size_t { InsideRight, Straddling, FarRight, OnSwitchedOff, Below, Count };

class StandInMonitors : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::World world;
    world.adapters.push_back({.description = "first", .luid_low = 1});
    world.adapters[0].outputs = {
        {.device_name = R"(\\.\DISPLAY1)", .desktop = {0, 0, 1920, 1080}, .primary = true},
        {.device_name = R"(\\.\DISPLAY2)", .desktop = {1920, 0, 3840, 1080}},
        {.device_name = R"(\\.\DISPLAY3)", .desktop = {-1920, 0, 0, 1080}, .active = false}};
    world.adapters.push_back({.description = "second", .luid_low = 2});
    world.adapters[1].outputs = {{.device_name = R"(\\.\DISPLAY4)", .desktop = {0, 1080, 1920, 2160}}};
    world.windows = {{"inside right", {2000, 100, 2500, 500}},
                     {"straddling", {1800, 0, 2100, 100}},
                     {"far right", {5000, 0, 5100, 100}},
                     {"on the switched-off monitor", {-1000, 0, -500, 100}},
                     {"below", {100, 3000, 200, 3100}}};
    winsim::SetWorld(world);
  }
  void TearDown() override {
    winsim::ClearCallScripts();
    winsim::SetWorld(winsim::DefaultWorld());
  }
};

HMONITOR monitor(winsim::WorldOutputPlace place) {
  return reinterpret_cast<HMONITOR>(winsim::WorldMonitorValue(place));
}

struct MonitorCase {
  const char* name;
  Window window;
  std::optional<winsim::WorldOutputPlace> null_flag, primary_flag, nearest_flag;
};

void PrintTo(const MonitorCase& c, std::ostream* out) {
  *out << c.name;
}

class MonitorOfWindow : public StandInMonitors, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(MonitorOfWindow, FollowsTheFlagOnlyForWindowsOnNoMonitor) {
  const MonitorCase& c = GetParam();
  const HWND window = winsim::WorldWindowHandle(c.window);
  auto expected = [](std::optional<winsim::WorldOutputPlace> place) {
    return place ? monitor(*place) : nullptr;
  };
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONULL), expected(c.null_flag));
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), expected(c.primary_flag));
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), expected(c.nearest_flag));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, MonitorOfWindow,
    ::testing::Values(MonitorCase{"Inside", InsideRight, kRight, kRight, kRight},
                      MonitorCase{"LargestIntersectionWins", Straddling, kRight, kRight, kRight},
                      MonitorCase{"OffEveryMonitor", FarRight, std::nullopt, kLeft, kRight},
                      MonitorCase{"SwitchedOffMonitorIsNoMonitor", OnSwitchedOff, std::nullopt, kLeft, kLeft},
                      MonitorCase{"NearestMayBeOnAnotherAdapter", Below, std::nullopt, kLeft, kSecond}),
    [](const ::testing::TestParamInfo<MonitorCase>& param) { return std::string(param.param.name); });

TEST_F(StandInMonitors, DesktopWindowIsThePrimaryMonitor) {
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 1920);
  EXPECT_EQ(rect.bottom, 1080);
  EXPECT_EQ(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTONULL), monitor(kLeft));
}

TEST_F(StandInMonitors, WindowRectIsTheWorlds) {
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(winsim::WorldWindowHandle(Straddling), &rect));
  EXPECT_EQ(rect.left, 1800);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 2100);
  EXPECT_EQ(rect.bottom, 100);
}

TEST_F(StandInMonitors, HandlesOfAnEarlierWorldAreStale) {
  const HWND window = winsim::WorldWindowHandle(InsideRight);
  const HMONITOR right = MonitorFromWindow(window, MONITOR_DEFAULTTONULL);
  winsim::SetWorld(winsim::DefaultWorld());
  RECT rect{};
  EXPECT_FALSE(GetWindowRect(window, &rect));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), nullptr);
  EXPECT_EQ(winsim::WorldOutputOfMonitor(reinterpret_cast<std::uintptr_t>(right)), std::nullopt);
}

TEST_F(StandInMonitors, ScriptedCallsFailWithTheirCode) {
  const HWND window = winsim::WorldWindowHandle(InsideRight);
  winsim::FailCall("GetWindowRect", ERROR_ACCESS_DENIED, {.target = winsim::TargetOf(window)});
  winsim::FailCall("MonitorFromWindow", ERROR_ACCESS_DENIED);
  RECT rect{};
  EXPECT_FALSE(GetWindowRect(window, &rect));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(GetWindowRect(window, &rect)) << "the scripts fired once";
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), monitor(kRight));
}

}  // namespace
