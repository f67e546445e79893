#pragma once

#include <cstdint>
#include <vector>

namespace quorv::host {

// The YUV to RGB matrix a stream signals: BT.709 for desktop pictures, BT.2020 for HDR ones.
enum class YuvMatrix { Bt709, Bt2020 };

// A decoded 4:2:0 picture with tightly packed planes; the chroma planes are (width+1)/2 x (height+1)/2.
struct I420Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> y;
  std::vector<std::uint8_t> u;
  std::vector<std::uint8_t> v;
  YuvMatrix matrix = YuvMatrix::Bt709;
};

// 8-bit RGB, 3 bytes a pixel, rows top to bottom, from limited-range YUV with the picture's matrix. HDR
// pictures keep their transfer function: the PNG shows the coded values, not a tone-mapped picture.
std::vector<std::uint8_t> i420_to_rgb(const I420Picture& picture);

}  // namespace quorv::host
