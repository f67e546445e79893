#pragma once

// A camera format written WIDTHxHEIGHT@NUM/DEN, or WIDTHxHEIGHT@RATE for RATE/1, and lists of them joined
// by commas. Every number is a decimal above zero, since the camera cannot offer a format without a size
// or a rate.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "windows_virtual_camera_source/shared_config.h"

namespace quorv::tools {

std::expected<vcam::CameraFormat, Error> parse_camera_format(std::string_view text);
// One format or more; an empty item is an error.
std::expected<std::vector<vcam::CameraFormat>, Error> parse_camera_format_list(std::string_view text);

// Always with the denominator: 640x360@30/1.
std::string camera_format_text(const vcam::CameraFormat& format);

}  // namespace quorv::tools
