#pragma once

// The NV12 media types the camera offers for the host's formats, and the format an application's choice
// stands for.

#include <platform/com.h>
#include <platform/mf.h>

#include <cstdint>
#include <expected>

#include "common/error.h"
#include "windows_virtual_camera_source/shared_config.h"

namespace quorv::vcam {

// Decoders work in whole macroblocks, so a frame is offered at its coded size with the format's size as
// the visible aperture: 1366x768 becomes a 1376x768 frame showing 1366x768.
std::uint32_t align16(std::uint32_t value);

std::expected<Microsoft::WRL::ComPtr<IMFMediaType>, Error> make_camera_media_type(const CameraFormat& format);

// The visible size (the aperture when it holds a usable area, else the frame size) and the frame rate with
// both terms at least 1. Fails with the HRESULT of the attribute that is missing.
std::expected<CameraFormat, HRESULT> read_camera_format(IMFMediaType* media_type);

}  // namespace quorv::vcam
