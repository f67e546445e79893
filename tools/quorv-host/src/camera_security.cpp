#include "camera_security.h"

#include <cstdio>
#include <utility>

#include "common/system_error.h"

namespace quorv::host {

std::string camera_object_sddl(DWORD frame_server_rights) {
  char rights[16];
  std::snprintf(rights, sizeof rights, "0x%08X", static_cast<unsigned>(frame_server_rights));
  return std::string("D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;") + rights + ";;;LS)";
}

std::expected<CameraObjectSecurity, Error> CameraObjectSecurity::granting(DWORD frame_server_rights) {
  const std::string sddl = camera_object_sddl(frame_server_rights);
  auto text = to_wide(sddl);
  if (!text) return std::unexpected(std::move(text.error()));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text->c_str(), SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return std::unexpected(last_win32_error().context(
        "ConvertStringSecurityDescriptorToSecurityDescriptorW failed for \"" + sddl + "\""));
  }
  return CameraObjectSecurity(descriptor);
}

CameraObjectSecurity::CameraObjectSecurity(PSECURITY_DESCRIPTOR descriptor)
    : attributes_{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE} {}

CameraObjectSecurity::CameraObjectSecurity(CameraObjectSecurity&& other) noexcept
    : attributes_(std::exchange(other.attributes_,
                                SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE})) {}

CameraObjectSecurity::~CameraObjectSecurity() {
  if (attributes_.lpSecurityDescriptor != nullptr) LocalFree(attributes_.lpSecurityDescriptor);
}

}  // namespace quorv::host
