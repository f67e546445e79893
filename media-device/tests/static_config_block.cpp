#include "static_config_block.h"

#include <stdexcept>

namespace quorv::vcam::test {
void put_u32(Block& block, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_format(Block& block, std::size_t offset, const CameraFormat& format) {
  put_u32(block, offset, format.width);
  put_u32(block, offset + 4, format.height);
  put_u32(block, offset + 8, format.frame_rate_num);
  put_u32(block, offset + 12, format.frame_rate_den);
}

std::uint32_t get_u32(const Block& block, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(block[offset + i]) << (8 * i);
  return value;
}

Block make_block(const CameraFormat& current, const std::vector<CameraFormat>& entries,
                 std::uint32_t format_count) {
  // More entries than the block has room for would write past its end.
  if (entries.size() > kMaxFormatCount) throw std::length_error("a block holds at most 64 formats");
  Block block(kStaticCameraConfigSize, 0);
  put_u32(block, 0, kStaticCameraConfigMagic);
  put_u32(block, 4, kStaticCameraConfigVersion);
  put_u32(block, 8, 1920);
  put_u32(block, 12, 1080);
  for (std::size_t i = 16; i < 24; ++i) block[i] = 0xA5;
  put_u32(block, 24, format_count);
  put_u32(block, 28, 0x5A5A5A5A);
  put_format(block, kCurrentFormatOffset, current);
  for (std::size_t i = 0; i < entries.size(); ++i)
    put_format(block, kFormatsOffset + i * kCameraFormatSize, entries[i]);
  return block;
}

Block make_block(const CameraFormat& current, const std::vector<CameraFormat>& entries) {
  return make_block(current, entries, static_cast<std::uint32_t>(entries.size()));
}

CameraFormat current_format_of(const Block& block) {
  return {get_u32(block, kCurrentFormatOffset), get_u32(block, kCurrentFormatOffset + 4),
          get_u32(block, kCurrentFormatOffset + 8), get_u32(block, kCurrentFormatOffset + 12)};
}

}  // namespace quorv::vcam::test
