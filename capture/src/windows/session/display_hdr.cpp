#include "windows/session/display_hdr.h"

#include <platform/com.h>
#include <platform/win32.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/logging.h"
#include "common/system_error.h"

namespace quorv::capture {
namespace {

spdlog::logger& log() {
  return logging::logger("quorv_capture::windows::session");
}

Error not_in_topology() {
  return Error("display is not in the active topology");
}

bool ascii_lower_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The GDI device name of a path's source, or nothing when the system does not say.
std::optional<std::string> source_device_name(const DISPLAYCONFIG_PATH_SOURCE_INFO& source) {
  DISPLAYCONFIG_SOURCE_DEVICE_NAME name{};
  name.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
  name.header.size = sizeof(name);
  name.header.adapterId = source.adapterId;
  name.header.id = source.id;
  if (DisplayConfigGetDeviceInfo(&name.header) != ERROR_SUCCESS) return std::nullopt;
  auto text = field_to_utf8(name.viewGdiDeviceName, CCHDEVICENAME);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::expected<void, Error> switch_target(const DISPLAYCONFIG_PATH_TARGET_INFO& target, bool hdr) {
  DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO info{};
  info.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO;
  info.header.size = sizeof(info);
  info.header.adapterId = target.adapterId;
  info.header.id = target.id;
  // A monitor whose state cannot be read is still asked to switch: the set reports what it refuses.
  if (DisplayConfigGetDeviceInfo(&info.header) == ERROR_SUCCESS) {
    const bool supported = (info.value & 0x1) != 0;
    const bool enabled = (info.value & 0x2) != 0;
    if (hdr && !supported) return std::unexpected(Error("display does not support HDR"));
    if (enabled == hdr) return {};
  }

  DISPLAYCONFIG_SET_ADVANCED_COLOR_STATE state{};
  state.header.type = DISPLAYCONFIG_DEVICE_INFO_SET_ADVANCED_COLOR_STATE;
  state.header.size = sizeof(state);
  state.header.adapterId = target.adapterId;
  state.header.id = target.id;
  state.value = hdr ? 1 : 0;
  if (const LONG result = DisplayConfigSetDeviceInfo(&state.header); result != ERROR_SUCCESS) {
    return std::unexpected(Error("DisplayConfigSetDeviceInfo failed: " + std::to_string(result)));
  }
  log().info("display target {:08x}:{:08x}:{} HDR={}", static_cast<std::uint32_t>(target.adapterId.HighPart),
             target.adapterId.LowPart, target.id, hdr);
  return {};
}

}  // namespace

std::expected<void, Error> set_display_hdr(std::string_view gdi_device_name, bool hdr) {
  UINT32 path_count = 0;
  UINT32 mode_count = 0;
  if (const LONG result = GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count);
      result != ERROR_SUCCESS) {
    return std::unexpected(hresult_error(HRESULT_FROM_WIN32(static_cast<DWORD>(result))));
  }
  // Never null arrays, which QueryDisplayConfig refuses, even when there is no path to fill.
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(std::max<UINT32>(path_count, 1));
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(std::max<UINT32>(mode_count, 1));
  path_count = static_cast<UINT32>(paths.size());
  mode_count = static_cast<UINT32>(modes.size());
  if (const LONG result = QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count,
                                             modes.data(), nullptr);
      result != ERROR_SUCCESS) {
    return std::unexpected(hresult_error(HRESULT_FROM_WIN32(static_cast<DWORD>(result))));
  }
  paths.resize(path_count);
  if (paths.empty()) return std::unexpected(not_in_topology());

  for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
    const auto name = source_device_name(path.sourceInfo);
    if (name && ascii_lower_equal(*name, gdi_device_name)) return switch_target(path.targetInfo, hdr);
  }
  return std::unexpected(not_in_topology());
}

}  // namespace quorv::capture
