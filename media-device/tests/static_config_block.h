#pragma once

// Shared configuration blocks as a host fills them, for tests.

#include <cstdint>
#include <vector>

#include "windows_virtual_camera_source/shared_config.h"

namespace quorv::vcam::test {

using Block = std::vector<std::uint8_t>;

void put_u32(Block& block, std::size_t offset, std::uint32_t value);
std::uint32_t get_u32(const Block& block, std::size_t offset);
void put_format(Block& block, std::size_t offset, const CameraFormat& format);

// Non-zero reserved bytes, so that a stray write into them shows.
Block make_block(const CameraFormat& current, const std::vector<CameraFormat>& entries,
                 std::uint32_t format_count);
Block make_block(const CameraFormat& current, const std::vector<CameraFormat>& entries);

CameraFormat current_format_of(const Block& block);

}  // namespace quorv::vcam::test
