// The camera's shared config block as the host service left it: any bytes may be in the mapping.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "windows_virtual_camera_source/shared_config.h"

namespace {

using quorv::vcam::CameraFormat;

// Every offer must become a usable media type, and none may repeat.
void check_offers(const std::vector<CameraFormat>& offers) {
  if (offers.size() > quorv::vcam::kMaxFormatCount + 1) __builtin_trap();
  for (auto it = offers.begin(); it != offers.end(); ++it) {
    if (it->width == 0 || it->height == 0 || it->frame_rate_num == 0 || it->frame_rate_den == 0)
      __builtin_trap();
    if (std::find(offers.begin(), it, *it) != it) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const auto offers = quorv::vcam::read_offered_formats(input);
  if (!offers) return 0;
  check_offers(*offers);
  if (offers->empty()) return 0;

  // Writing back an offer changes bytes 32 to 47 only, and the same block then offers it first.
  const CameraFormat chosen = offers->back();
  std::vector<std::uint8_t> block(input.begin(), input.end());
  if (!quorv::vcam::write_current_format(block, chosen)) __builtin_trap();
  for (std::size_t i = 0; i < block.size(); ++i) {
    const bool current = i >= quorv::vcam::kCurrentFormatOffset &&
                         i < quorv::vcam::kCurrentFormatOffset + quorv::vcam::kCameraFormatSize;
    if (!current && block[i] != input[i]) __builtin_trap();
  }
  const auto reread = quorv::vcam::read_offered_formats(block);
  if (!reread || reread->empty() || reread->front() != chosen) __builtin_trap();
  return 0;
}
