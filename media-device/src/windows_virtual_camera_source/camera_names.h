#pragma once

// The names under which the camera and the host service find each other.

#include <platform/com.h>
#include <platform/win32.h>

namespace quorv::vcam {

// The one class this library serves; the host service registers the virtual camera under it.
inline constexpr CLSID CLSID_VirtualCameraSource = {
    0x8C49E16B, 0xAA7E, 0x4A1F, {0x8C, 0xFE, 0x50, 0x4D, 0x43, 0x41, 0x4D, 0x01}};

// "Global\" so that the frame server, which runs in another session and account than the host service,
// sees the host's objects.
inline constexpr const WCHAR* kStaticConfigName = TEXT("Global\\quorv-redirected-camera-v2-config");
inline constexpr const WCHAR* kDemandEventName = TEXT("Global\\quorv-redirected-camera-v2-demand");
inline constexpr const WCHAR* kIdleEventName = TEXT("Global\\quorv-redirected-camera-v2-idle");

}  // namespace quorv::vcam
