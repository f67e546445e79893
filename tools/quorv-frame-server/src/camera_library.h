#pragma once

#include <platform/com.h>
#include <platform/mf.h>
#include <platform/win32.h>

#include <expected>
#include <string>

#include "common/error.h"

namespace quorv::frame_server {

// The class the camera is registered with: the frame server knows it from the registration, not from
// the library.
inline constexpr CLSID kCameraClassId = {
    0x8C49E16B, 0xAA7E, 0x4A1F, {0x8C, 0xFE, 0x50, 0x4D, 0x43, 0x41, 0x4D, 0x01}};

// The camera's in-process server, loaded from its file as COM would load it.
class CameraLibrary {
 public:
  static std::expected<CameraLibrary, Error> load(const std::string& path);

  CameraLibrary(CameraLibrary&& other) noexcept;
  CameraLibrary& operator=(CameraLibrary&&) = delete;
  CameraLibrary(const CameraLibrary&) = delete;
  CameraLibrary& operator=(const CameraLibrary&) = delete;
  // Unloads the library only if it agrees through DllCanUnloadNow, as COM does: code of a library that
  // keeps threads of its own may still be running. Every object from it must be released first.
  ~CameraLibrary();

  // A new media source from the library's class factory for the camera class.
  std::expected<Microsoft::WRL::ComPtr<IMFMediaSource>, Error> create_source() const;

 private:
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
  using CanUnloadNow = HRESULT (*)();

  CameraLibrary(HMODULE module, GetClassObject get_class_object, CanUnloadNow can_unload_now)
      : module_(module), get_class_object_(get_class_object), can_unload_now_(can_unload_now) {}

  HMODULE module_ = nullptr;
  GetClassObject get_class_object_ = nullptr;
  CanUnloadNow can_unload_now_ = nullptr;
};

// quorv_media_device_vcam in this program's own folder, where an installation puts the two side by side.
std::expected<std::string, Error> default_camera_library_path();

}  // namespace quorv::frame_server
