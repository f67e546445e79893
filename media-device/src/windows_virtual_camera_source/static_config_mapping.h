#pragma once

// The host's shared configuration block, opened by name each time the camera needs it: once when a source
// is created (the formats to offer) and at every Start (the chosen format written back).

#include <expected>
#include <vector>

#include "common/error.h"
#include "windows_virtual_camera_source/shared_config.h"

namespace quorv::vcam {

// The offered formats, the first being the default; see read_offered_formats.
std::expected<std::vector<CameraFormat>, Error> read_static_camera_config();

// Writes the chosen format into the block; a block that does not validate is left as it is.
std::expected<void, Error> write_chosen_camera_format(const CameraFormat& format);

}  // namespace quorv::vcam
