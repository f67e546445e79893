#pragma once

// Security for the objects the host creates for the camera. The camera library runs in the frame
// server, a service of another account (LOCAL SERVICE, as every custom camera source does) and session, so
// the objects' default security, which admits only the creator's account and SYSTEM, would keep it out.

#include <platform/win32.h>

#include <expected>
#include <string>

#include "common/error.h"

namespace quorv::host {

// The rights the camera library opens each object with, which its account is granted and nothing more.
inline constexpr DWORD kCameraConfigRights = FILE_MAP_READ | FILE_MAP_WRITE;
inline constexpr DWORD kCameraEventRights = EVENT_MODIFY_STATE;
inline constexpr DWORD kCameraPipeRights = GENERIC_READ;

// SYSTEM and Administrators may do anything with the object, the frame server's account exactly
// `frame_server_rights`, nobody else anything; protected, so nothing is inherited into it.
std::string camera_object_sddl(DWORD frame_server_rights);

// SECURITY_ATTRIBUTES carrying a descriptor made from camera_object_sddl, which lives as long as this.
class CameraObjectSecurity {
 public:
  static std::expected<CameraObjectSecurity, Error> granting(DWORD frame_server_rights);
  CameraObjectSecurity(CameraObjectSecurity&& other) noexcept;
  CameraObjectSecurity& operator=(CameraObjectSecurity&&) = delete;
  CameraObjectSecurity(const CameraObjectSecurity&) = delete;
  CameraObjectSecurity& operator=(const CameraObjectSecurity&) = delete;
  ~CameraObjectSecurity();

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  explicit CameraObjectSecurity(PSECURITY_DESCRIPTOR descriptor);

  SECURITY_ATTRIBUTES attributes_;
};

}  // namespace quorv::host
