#include <platform/win32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "win32_test_support.h"

namespace {

using winsim::testing::WideString;

struct ActiveConfig {
  std::vector<DISPLAYCONFIG_PATH_INFO> paths;
  std::vector<DISPLAYCONFIG_MODE_INFO> modes;
};

ActiveConfig query_active() {
  UINT32 path_count = 0;
  UINT32 mode_count = 0;
  EXPECT_EQ(GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count), ERROR_SUCCESS);
  ActiveConfig config{std::vector<DISPLAYCONFIG_PATH_INFO>(std::max<UINT32>(path_count, 1)),
                      std::vector<DISPLAYCONFIG_MODE_INFO>(std::max<UINT32>(mode_count, 1))};
  path_count = static_cast<UINT32>(config.paths.size());
  mode_count = static_cast<UINT32>(config.modes.size());
  EXPECT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, config.paths.data(), &mode_count,
                               config.modes.data(), nullptr),
            ERROR_SUCCESS);
  config.paths.resize(path_count);
  config.modes.resize(mode_count);
  return config;
}

TEST(DisplayConfig, EveryActivePathNamesItsSourceAsAGdiDevice) {
  for (const DISPLAYCONFIG_PATH_INFO& path : query_active().paths) {
    EXPECT_NE(path.flags & DISPLAYCONFIG_PATH_ACTIVE, 0u);
    DISPLAYCONFIG_SOURCE_DEVICE_NAME name{};
    name.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    name.header.size = sizeof(name);
    name.header.adapterId = path.sourceInfo.adapterId;
    name.header.id = path.sourceInfo.id;
    ASSERT_EQ(DisplayConfigGetDeviceInfo(&name.header), ERROR_SUCCESS);
    EXPECT_EQ(WideString(name.viewGdiDeviceName).rfind(TEXT("\\\\.\\DISPLAY"), 0), 0u);
  }
}

TEST(DisplayConfig, RefusesMissingCountsAndATopologyForActivePaths) {
  UINT32 count = 0;
  EXPECT_EQ(GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, nullptr, &count), ERROR_INVALID_PARAMETER);
  DISPLAYCONFIG_PATH_INFO path{};
  DISPLAYCONFIG_MODE_INFO mode{};
  UINT32 path_count = 1;
  UINT32 mode_count = 1;
  DISPLAYCONFIG_TOPOLOGY_ID topology{};
  EXPECT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, &path, &mode_count, &mode, &topology),
            ERROR_INVALID_PARAMETER);
}

TEST(DisplayConfig, RefusesAPacketOfTheWrongSize) {
  const auto paths = query_active().paths;
  if (paths.empty()) GTEST_SKIP() << "no active display";
  DISPLAYCONFIG_SOURCE_DEVICE_NAME name{};
  name.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
  name.header.size = sizeof(name) - 1;
  name.header.adapterId = paths[0].sourceInfo.adapterId;
  name.header.id = paths[0].sourceInfo.id;
  EXPECT_EQ(DisplayConfigGetDeviceInfo(&name.header), ERROR_INVALID_PARAMETER);
}

}  // namespace
