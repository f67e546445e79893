#pragma once

// What a new camera source describes itself with, built from the formats the host offers: its attribute
// stores, its one stream's descriptor with a media type per format, and the presentation descriptor.

#include <platform/com.h>
#include <platform/mf.h>

#include <expected>
#include <span>

#include "common/error.h"
#include "windows_virtual_camera_source/shared_config.h"

namespace quorv::vcam {

struct SourceDescription {
  Microsoft::WRL::ComPtr<IMFAttributes> source_attributes;
  Microsoft::WRL::ComPtr<IMFAttributes> stream_attributes;
  Microsoft::WRL::ComPtr<IMFStreamDescriptor> stream_descriptor;
  Microsoft::WRL::ComPtr<IMFPresentationDescriptor> presentation_descriptor;
};

// The first format is the stream's current media type. No formats is an error: a stream without media
// types cannot be started.
std::expected<SourceDescription, Error> describe_source(std::span<const CameraFormat> formats);

}  // namespace quorv::vcam
