// The display configuration over the stand-in world: one active path per active output. The world is
// fixed, but the advanced colour state a caller sets belongs to the machine, so it is kept here per world
// and read back by every later call until SetWorld brings a new machine.

#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/call_script.h"
#include "platform/sim/win32_control.h"
#include "platform/sim/world.h"
#include "platform/win32.h"

namespace {

struct ActivePath {
  winsim::WorldOutputPlace place;
  const winsim::WorldAdapter* adapter = nullptr;
  const winsim::WorldOutput* output = nullptr;
};

std::vector<ActivePath> active_paths(const winsim::World& world) {
  std::vector<ActivePath> paths;
  for (std::size_t a = 0; a < world.adapters.size(); ++a) {
    const auto& adapter = world.adapters[a];
    for (std::size_t o = 0; o < adapter.outputs.size(); ++o) {
      if (adapter.outputs[o].active) paths.push_back({{a, o}, &adapter, &adapter.outputs[o]});
    }
  }
  return paths;
}

LUID luid_of(const winsim::WorldAdapter& adapter) {
  return LUID{adapter.luid_low, adapter.luid_high};
}

UINT32 source_id(const ActivePath& path) {
  return static_cast<UINT32>(path.place.output);
}

UINT32 target_id(const ActivePath& path) {
  return winsim::kFirstDisplayTargetId + static_cast<UINT32>(path.place.output);
}

// The active path whose source (or target) the header names.
std::optional<ActivePath> find_path(const DISPLAYCONFIG_DEVICE_INFO_HEADER& header, bool target) {
  for (const ActivePath& path : active_paths(winsim::detail::CurrentNumberedWorld().world)) {
    const LUID luid = luid_of(*path.adapter);
    if (luid.LowPart != header.adapterId.LowPart || luid.HighPart != header.adapterId.HighPart) continue;
    if ((target ? target_id(path) : source_id(path)) == header.id) return path;
  }
  return std::nullopt;
}

// The advanced colour state of the machine: the world's until a caller changes it.
class HdrStates {
 public:
  static HdrStates& instance() {
    static HdrStates states;
    return states;
  }

  bool enabled(winsim::WorldOutputPlace place) {
    std::lock_guard lock(mutex_);
    return current()[place.adapter][place.output];
  }
  void set(winsim::WorldOutputPlace place, bool enabled) {
    std::lock_guard lock(mutex_);
    current()[place.adapter][place.output] = enabled;
  }

 private:
  std::vector<std::vector<bool>>& current() {
    const auto& numbered = winsim::detail::CurrentNumberedWorld();
    if (!world_number_ || *world_number_ != numbered.number) {
      world_number_ = numbered.number;
      enabled_.clear();
      for (const auto& adapter : numbered.world.adapters) {
        auto& outputs = enabled_.emplace_back();
        for (const auto& output : adapter.outputs) outputs.push_back(output.hdr_enabled);
      }
    }
    return enabled_;
  }

  std::mutex mutex_;
  std::optional<std::uint32_t> world_number_;
  std::vector<std::vector<bool>> enabled_;
};

DISPLAYCONFIG_RATIONAL refresh_rate(const winsim::WorldOutput& output) {
  return {static_cast<UINT32>(output.refresh_hz * 1000 + 0.5), 1000};
}

void fill_path(const ActivePath& path, UINT32 index, DISPLAYCONFIG_PATH_INFO& info) {
  info = {};
  info.sourceInfo.adapterId = luid_of(*path.adapter);
  info.sourceInfo.id = source_id(path);
  info.sourceInfo.modeInfoIdx = 2 * index;
  info.sourceInfo.statusFlags = 1;  // in use
  info.targetInfo.adapterId = luid_of(*path.adapter);
  info.targetInfo.id = target_id(path);
  info.targetInfo.modeInfoIdx = 2 * index + 1;
  info.targetInfo.outputTechnology = DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL;
  info.targetInfo.rotation = DISPLAYCONFIG_ROTATION_IDENTITY;
  info.targetInfo.scaling = DISPLAYCONFIG_SCALING_IDENTITY;
  info.targetInfo.refreshRate = refresh_rate(*path.output);
  info.targetInfo.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE;
  info.targetInfo.targetAvailable = TRUE;
  info.targetInfo.statusFlags = 1;  // in use
  info.flags = DISPLAYCONFIG_PATH_ACTIVE;
}

void fill_modes(const ActivePath& path, DISPLAYCONFIG_MODE_INFO& source, DISPLAYCONFIG_MODE_INFO& target) {
  const winsim::WorldRect& desktop = path.output->desktop;
  const auto width = static_cast<UINT32>(desktop.right - desktop.left);
  const auto height = static_cast<UINT32>(desktop.bottom - desktop.top);
  source = {};
  source.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
  source.id = source_id(path);
  source.adapterId = luid_of(*path.adapter);
  source.sourceMode = {width, height, DISPLAYCONFIG_PIXELFORMAT_32BPP, {desktop.left, desktop.top}};
  target = {};
  target.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
  target.id = target_id(path);
  target.adapterId = luid_of(*path.adapter);
  auto& signal = target.targetMode.targetVideoSignalInfo;
  signal.vSyncFreq = refresh_rate(*path.output);
  signal.hSyncFreq = {static_cast<UINT32>(path.output->refresh_hz * height + 0.5), 1};
  signal.pixelRate = static_cast<UINT64>(path.output->refresh_hz * width * height + 0.5);
  signal.activeSize = {width, height};
  signal.totalSize = {width, height};
  signal.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE;
}

std::string packet_detail(const DISPLAYCONFIG_DEVICE_INFO_HEADER& header) {
  char text[80];
  std::snprintf(text, sizeof(text), "type=%u adapter=%08x:%08x id=%u", static_cast<unsigned>(header.type),
                static_cast<unsigned>(header.adapterId.HighPart),
                static_cast<unsigned>(header.adapterId.LowPart), static_cast<unsigned>(header.id));
  return text;
}

LONG get_source_name(DISPLAYCONFIG_SOURCE_DEVICE_NAME& packet) {
  const auto path = find_path(packet.header, false);
  if (!path) return ERROR_INVALID_PARAMETER;
  std::memset(packet.viewGdiDeviceName, 0, sizeof(packet.viewGdiDeviceName));
  const std::string& name = path->output->device_name;
  const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()),
                                         packet.viewGdiDeviceName, CCHDEVICENAME - 1);
  packet.viewGdiDeviceName[length > 0 ? length : 0] = 0;
  return ERROR_SUCCESS;
}

LONG get_advanced_color(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO& packet) {
  const auto path = find_path(packet.header, true);
  if (!path) return ERROR_INVALID_PARAMETER;
  const bool enabled = HdrStates::instance().enabled(path->place);
  packet.value = (path->output->hdr_supported ? 1u : 0u) | (enabled ? 2u : 0u);
  packet.colorEncoding = DISPLAYCONFIG_COLOR_ENCODING_RGB;
  packet.bitsPerColorChannel = enabled ? 10 : 8;
  return ERROR_SUCCESS;
}

}  // namespace

namespace winsim {

std::optional<bool> DisplayHdrEnabled(std::string_view device_name) {
  for (const ActivePath& path : active_paths(detail::CurrentNumberedWorld().world)) {
    if (path.output->device_name == device_name) return HdrStates::instance().enabled(path.place);
  }
  return std::nullopt;
}

}  // namespace winsim

LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* numPathArrayElements,
                                 UINT32* numModeInfoArrayElements) {
  const auto outcome = winsim::detail::OnCall("GetDisplayConfigBufferSizes", winsim::kAnyTarget);
  if (outcome.failed()) return static_cast<LONG>(outcome.error);
  if (flags != QDC_ONLY_ACTIVE_PATHS || numPathArrayElements == nullptr ||
      numModeInfoArrayElements == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  const auto count = static_cast<UINT32>(active_paths(winsim::detail::CurrentNumberedWorld().world).size());
  *numPathArrayElements = count;
  *numModeInfoArrayElements = 2 * count;
  return ERROR_SUCCESS;
}

LONG QueryDisplayConfig(UINT32 flags, UINT32* numPathArrayElements, DISPLAYCONFIG_PATH_INFO* pathArray,
                        UINT32* numModeInfoArrayElements, DISPLAYCONFIG_MODE_INFO* modeInfoArray,
                        DISPLAYCONFIG_TOPOLOGY_ID* currentTopologyId) {
  const auto outcome = winsim::detail::OnCall("QueryDisplayConfig", winsim::kAnyTarget);
  if (outcome.failed()) return static_cast<LONG>(outcome.error);
  if (flags != QDC_ONLY_ACTIVE_PATHS || currentTopologyId != nullptr || numPathArrayElements == nullptr ||
      numModeInfoArrayElements == nullptr || pathArray == nullptr || modeInfoArray == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  const auto paths = active_paths(winsim::detail::CurrentNumberedWorld().world);
  const auto count = static_cast<UINT32>(paths.size());
  if (*numPathArrayElements < count || *numModeInfoArrayElements < 2 * count)
    return ERROR_INSUFFICIENT_BUFFER;
  for (UINT32 i = 0; i < count; ++i) {
    fill_path(paths[i], i, pathArray[i]);
    fill_modes(paths[i], modeInfoArray[2 * i], modeInfoArray[2 * i + 1]);
  }
  *numPathArrayElements = count;
  *numModeInfoArrayElements = 2 * count;
  return ERROR_SUCCESS;
}

LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* requestPacket) {
  if (requestPacket == nullptr) return ERROR_INVALID_PARAMETER;
  const auto outcome =
      winsim::detail::OnCall("DisplayConfigGetDeviceInfo", requestPacket->id, packet_detail(*requestPacket));
  if (outcome.failed()) return static_cast<LONG>(outcome.error);
  switch (requestPacket->type) {
    case DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME:
      if (requestPacket->size != sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME)) return ERROR_INVALID_PARAMETER;
      return get_source_name(*reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(requestPacket));
    case DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO:
      if (requestPacket->size != sizeof(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO))
        return ERROR_INVALID_PARAMETER;
      return get_advanced_color(*reinterpret_cast<DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO*>(requestPacket));
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

LONG DisplayConfigSetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* setPacket) {
  if (setPacket == nullptr) return ERROR_INVALID_PARAMETER;
  const bool valid = setPacket->type == DISPLAYCONFIG_DEVICE_INFO_SET_ADVANCED_COLOR_STATE &&
                     setPacket->size == sizeof(DISPLAYCONFIG_SET_ADVANCED_COLOR_STATE);
  const UINT32 value =
      valid ? reinterpret_cast<DISPLAYCONFIG_SET_ADVANCED_COLOR_STATE*>(setPacket)->value : 0;
  const auto outcome =
      winsim::detail::OnCall("DisplayConfigSetDeviceInfo", setPacket->id,
                             packet_detail(*setPacket) + " enable=" + std::to_string(value & 1));
  if (outcome.failed()) return static_cast<LONG>(outcome.error);
  if (!valid) return ERROR_INVALID_PARAMETER;
  const auto path = find_path(*setPacket, true);
  if (!path) return ERROR_INVALID_PARAMETER;
  const bool enable = (value & 1) != 0;
  if (enable && !path->output->hdr_supported) return ERROR_NOT_SUPPORTED;
  HdrStates::instance().set(path->place, enable);
  return ERROR_SUCCESS;
}
