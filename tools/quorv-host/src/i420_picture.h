#pragma once

#include <cstdint>
#include <vector>

namespace quorv::host {

// A decoded 4:2:0 picture with tightly packed planes; the chroma planes are (width+1)/2 x (height+1)/2.
struct I420Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> y;
  std::vector<std::uint8_t> u;
  std::vector<std::uint8_t> v;
};

// 8-bit RGB, 3 bytes a pixel, rows top to bottom, from BT.709 limited-range YUV: what our encoders
// signal for desktop pictures.
std::vector<std::uint8_t> i420_to_rgb(const I420Picture& picture);

}  // namespace quorv::host
