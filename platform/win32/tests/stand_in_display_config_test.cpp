// The display configuration of a world the test sets, and the advanced colour state that callers change:
// Wine's displays are its own and have no advanced colour, so these cases run against the stand-in only.

#include <platform/sim/call_script.h>
#include <platform/sim/win32_control.h>
#include <platform/sim/world.h>
#include <platform/win32.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "win32_test_support.h"

namespace {

using winsim::testing::WideString;

constexpr LUID kFirstLuid{0xc2e1, 0};
constexpr LUID kSecondLuid{0x1234, -2};

class StandInDisplayConfig : public ::testing::Test {
 protected:
  void SetUp() override { winsim::SetWorld(world()); }
  void TearDown() override {
    winsim::StopRecordingCalls();
    winsim::ClearCallScripts();
    winsim::SetWorld(winsim::DefaultWorld());
  }

  // DISPLAY1 has HDR on, DISPLAY2 is switched off, DISPLAY3 cannot show HDR; DISPLAY4 is on another adapter.
  static winsim::World world() {
    winsim::World world;
    world.adapters.push_back({.description = "first", .luid_low = kFirstLuid.LowPart});
    world.adapters[0].outputs = {
        {.device_name = R"(\\.\DISPLAY1)",
         .desktop = {0, 0, 2560, 1440},
         .refresh_hz = 144,
         .hdr_supported = true,
         .hdr_enabled = true,
         .primary = true},
        {.device_name = R"(\\.\DISPLAY2)",
         .desktop = {2560, 0, 4480, 1080},
         .hdr_supported = true,
         .active = false},
        {.device_name = R"(\\.\DISPLAY3)", .desktop = {-1920, 0, 0, 1080}, .refresh_hz = 59.94}};
    world.adapters.push_back(
        {.description = "second", .luid_low = kSecondLuid.LowPart, .luid_high = kSecondLuid.HighPart});
    world.adapters[1].outputs = {
        {.device_name = R"(\\.\DISPLAY4)", .desktop = {0, 1440, 1920, 2520}, .hdr_supported = true}};
    return world;
  }
};

template <class Packet>
Packet packet(DISPLAYCONFIG_DEVICE_INFO_TYPE type, LUID adapter, UINT32 id) {
  Packet p{};
  p.header.type = type;
  p.header.size = sizeof(Packet);
  p.header.adapterId = adapter;
  p.header.id = id;
  return p;
}

std::optional<UINT32> colour_value(LUID adapter, UINT32 target) {
  auto info = packet<DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO>(DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO,
                                                            adapter, target);
  if (DisplayConfigGetDeviceInfo(&info.header) != ERROR_SUCCESS) return std::nullopt;
  return info.value;
}

LONG set_hdr(LUID adapter, UINT32 target, bool enable) {
  auto state = packet<DISPLAYCONFIG_SET_ADVANCED_COLOR_STATE>(
      DISPLAYCONFIG_DEVICE_INFO_SET_ADVANCED_COLOR_STATE, adapter, target);
  state.value = enable ? 1 : 0;
  return DisplayConfigSetDeviceInfo(&state.header);
}

bool same(LUID a, LUID b) {
  return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

constexpr UINT32 kTarget0 = winsim::kFirstDisplayTargetId;
constexpr UINT32 kTarget2 = winsim::kFirstDisplayTargetId + 2;

TEST_F(StandInDisplayConfig, OnePathPerActiveOutputWithItsModes) {
  UINT32 path_count = 0;
  UINT32 mode_count = 0;
  ASSERT_EQ(GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count), ERROR_SUCCESS);
  ASSERT_EQ(path_count, 3u);
  ASSERT_EQ(mode_count, 6u);
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
  ASSERT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count, modes.data(),
                               nullptr),
            ERROR_SUCCESS);

  struct Expected {
    LUID adapter;
    UINT32 source;
    const char16_t* name;
    RECT desktop;
    UINT32 refresh_millihertz;
  };
  const Expected expected[] = {{kFirstLuid, 0, TEXT("\\\\.\\DISPLAY1"), {0, 0, 2560, 1440}, 144000},
                               {kFirstLuid, 2, TEXT("\\\\.\\DISPLAY3"), {-1920, 0, 0, 1080}, 59940},
                               {kSecondLuid, 0, TEXT("\\\\.\\DISPLAY4"), {0, 1440, 1920, 2520}, 60000}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const DISPLAYCONFIG_PATH_INFO& path = paths[i];
    EXPECT_TRUE(same(path.sourceInfo.adapterId, expected[i].adapter));
    EXPECT_TRUE(same(path.targetInfo.adapterId, expected[i].adapter));
    EXPECT_EQ(path.sourceInfo.id, expected[i].source);
    EXPECT_EQ(path.targetInfo.id, winsim::kFirstDisplayTargetId + expected[i].source);
    EXPECT_EQ(path.flags, DISPLAYCONFIG_PATH_ACTIVE);
    EXPECT_EQ(path.targetInfo.refreshRate.Numerator, expected[i].refresh_millihertz);
    EXPECT_EQ(path.targetInfo.refreshRate.Denominator, 1000u);

    const DISPLAYCONFIG_MODE_INFO& source = modes[path.sourceInfo.modeInfoIdx];
    EXPECT_EQ(source.infoType, DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE);
    EXPECT_EQ(source.sourceMode.position.x, expected[i].desktop.left);
    EXPECT_EQ(source.sourceMode.position.y, expected[i].desktop.top);
    EXPECT_EQ(source.sourceMode.width,
              static_cast<UINT32>(expected[i].desktop.right - expected[i].desktop.left));
    EXPECT_EQ(modes[path.targetInfo.modeInfoIdx].infoType, DISPLAYCONFIG_MODE_INFO_TYPE_TARGET);

    auto name = packet<DISPLAYCONFIG_SOURCE_DEVICE_NAME>(DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME,
                                                         expected[i].adapter, expected[i].source);
    ASSERT_EQ(DisplayConfigGetDeviceInfo(&name.header), ERROR_SUCCESS);
    EXPECT_EQ(WideString(name.viewGdiDeviceName), expected[i].name);
  }
}

TEST_F(StandInDisplayConfig, TooSmallArraysAreLeftAlone) {
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(3);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(5);
  UINT32 path_count = 3;
  UINT32 mode_count = 5;
  EXPECT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count, modes.data(),
                               nullptr),
            ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(paths[0].flags, 0u);
  EXPECT_EQ(path_count, 3u);
}

TEST_F(StandInDisplayConfig, PacketsThatNameNoActiveSourceOrTargetAreRefused) {
  struct Case {
    DISPLAYCONFIG_DEVICE_INFO_TYPE type;
    LUID adapter;
    UINT32 id;
  };
  const Case cases[] = {
      {DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, kFirstLuid, 1},          // switched-off output
      {DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, kSecondLuid, 2},         // no such output
      {DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, LUID{0x99, 0}, 0},       // no such adapter
      {DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO, kFirstLuid, 0},  // a source ID, not a target
      {DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO, kFirstLuid, kTarget0 + 1}};
  for (const Case& c : cases) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME buffer{};  // the largest packet
    buffer.header = {c.type,
                     c.type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME
                         ? UINT32{sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME)}
                         : UINT32{sizeof(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO)},
                     c.adapter, c.id};
    EXPECT_EQ(DisplayConfigGetDeviceInfo(&buffer.header), ERROR_INVALID_PARAMETER) << c.type << " " << c.id;
  }
  EXPECT_EQ(set_hdr(kFirstLuid, kTarget0 + 1, true), ERROR_INVALID_PARAMETER);
  auto wrong_size = packet<DISPLAYCONFIG_SET_ADVANCED_COLOR_STATE>(
      DISPLAYCONFIG_DEVICE_INFO_SET_ADVANCED_COLOR_STATE, kFirstLuid, kTarget0);
  wrong_size.header.size = sizeof(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO);
  EXPECT_EQ(DisplayConfigSetDeviceInfo(&wrong_size.header), ERROR_INVALID_PARAMETER);
}

TEST_F(StandInDisplayConfig, AdvancedColourStateIsTheMachinesUntilANewWorld) {
  EXPECT_EQ(colour_value(kFirstLuid, kTarget0), 0x3u);
  EXPECT_EQ(colour_value(kFirstLuid, kTarget2), 0x0u);
  EXPECT_EQ(colour_value(kSecondLuid, kTarget0), 0x1u);

  EXPECT_EQ(set_hdr(kFirstLuid, kTarget0, false), ERROR_SUCCESS);
  EXPECT_EQ(set_hdr(kSecondLuid, kTarget0, true), ERROR_SUCCESS);
  EXPECT_EQ(set_hdr(kFirstLuid, kTarget2, true), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(set_hdr(kFirstLuid, kTarget2, false), ERROR_SUCCESS);

  EXPECT_EQ(colour_value(kFirstLuid, kTarget0), 0x1u);
  EXPECT_EQ(colour_value(kSecondLuid, kTarget0), 0x3u);
  EXPECT_EQ(winsim::DisplayHdrEnabled(R"(\\.\DISPLAY1)"), false);
  EXPECT_EQ(winsim::DisplayHdrEnabled(R"(\\.\DISPLAY4)"), true);
  EXPECT_EQ(winsim::DisplayHdrEnabled(R"(\\.\DISPLAY3)"), false);
  EXPECT_EQ(winsim::DisplayHdrEnabled(R"(\\.\DISPLAY2)"), std::nullopt) << "switched off";

  winsim::SetWorld(world());
  EXPECT_EQ(winsim::DisplayHdrEnabled(R"(\\.\DISPLAY1)"), true);
  EXPECT_EQ(colour_value(kSecondLuid, kTarget0), 0x1u);
}

TEST_F(StandInDisplayConfig, DeviceInfoCallsAreScriptedAndRecordedByTheirId) {
  winsim::FailCall("DisplayConfigGetDeviceInfo", ERROR_ACCESS_DENIED, {.target = kTarget2});
  winsim::FailCall("DisplayConfigSetDeviceInfo", ERROR_ACCESS_DENIED, {.target = kTarget0});
  EXPECT_EQ(colour_value(kFirstLuid, kTarget0), 0x3u);
  EXPECT_EQ(colour_value(kFirstLuid, kTarget2), std::nullopt);
  winsim::StartRecordingCalls();
  EXPECT_EQ(set_hdr(kFirstLuid, kTarget0, false), static_cast<LONG>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(winsim::DisplayHdrEnabled(R"(\\.\DISPLAY1)"), true);
  EXPECT_EQ(set_hdr(kSecondLuid, kTarget0, true), ERROR_SUCCESS) << "the script fired once";
  const std::vector<winsim::RecordedCall> expected = {
      {"DisplayConfigSetDeviceInfo", kTarget0, "type=10 adapter=00000000:0000c2e1 id=4352 enable=0"},
      {"DisplayConfigSetDeviceInfo", kTarget0, "type=10 adapter=fffffffe:00001234 id=4352 enable=1"}};
  EXPECT_EQ(winsim::RecordedCalls("DisplayConfigSetDeviceInfo"), expected);
}

}  // namespace
