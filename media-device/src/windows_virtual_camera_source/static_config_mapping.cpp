#include "windows_virtual_camera_source/static_config_mapping.h"

#include <platform/owned_handle.h>
#include <platform/win32.h>

#include <cstdint>
#include <span>

#include "common/system_error.h"
#include "windows_virtual_camera_source/camera_names.h"

namespace quorv::vcam {
namespace {

// A view of the whole block for the length of one read or write. Unmapping and closing cannot fail in a
// way the camera could act on, so their results are dropped.
class MappedConfig {
 public:
  static std::expected<MappedConfig, Error> open(DWORD access) {
    OwnedHandle mapping(OpenFileMappingW(access, FALSE, kStaticConfigName));
    if (!mapping) {
      return std::unexpected(
          last_win32_error().context("OpenFileMappingW failed for redirected camera static config"));
    }
    void* view = MapViewOfFile(mapping.get(), access, 0, 0, kStaticCameraConfigSize);
    if (view == nullptr) {
      if (!CloseHandle(mapping.release())) return std::unexpected(last_win32_error());
      return std::unexpected(Error("MapViewOfFile returned null for redirected camera static config"));
    }
    return MappedConfig(std::move(mapping), static_cast<std::uint8_t*>(view));
  }

  MappedConfig(MappedConfig&& other) noexcept
      : mapping_(std::move(other.mapping_)), view_(std::exchange(other.view_, nullptr)) {}
  MappedConfig& operator=(MappedConfig&&) = delete;
  ~MappedConfig() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
  }

  std::span<std::uint8_t> bytes() const { return {view_, kStaticCameraConfigSize}; }

 private:
  MappedConfig(OwnedHandle mapping, std::uint8_t* view) : mapping_(std::move(mapping)), view_(view) {}

  OwnedHandle mapping_;
  std::uint8_t* view_;
};

}  // namespace

std::expected<std::vector<CameraFormat>, Error> read_static_camera_config() {
  auto config = MappedConfig::open(FILE_MAP_READ);
  if (!config) return std::unexpected(std::move(config.error()));
  return read_offered_formats(config->bytes());
}

std::expected<void, Error> write_chosen_camera_format(const CameraFormat& format) {
  auto config = MappedConfig::open(FILE_MAP_READ | FILE_MAP_WRITE);
  if (!config) return std::unexpected(std::move(config.error()));
  return write_current_format(config->bytes(), format);
}

}  // namespace quorv::vcam
