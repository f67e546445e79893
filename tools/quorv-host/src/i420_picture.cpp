#include "i420_picture.h"

#include <algorithm>
#include <cmath>

namespace quorv::host {
namespace {

std::uint8_t to_byte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::vector<std::uint8_t> i420_to_rgb(const I420Picture& picture) {
  // Luma 16-235 and chroma 16-240 stretched to full range, with the matrix's Kr and Kb.
  const bool bt2020 = picture.matrix == YuvMatrix::Bt2020;
  const double kr = bt2020 ? 0.2627 : 0.2126;
  const double kb = bt2020 ? 0.0593 : 0.0722;
  const double kg = 1 - kr - kb;
  constexpr double kLuma = 255.0 / 219.0;
  const double kRedFromV = 255.0 / 224.0 * 2 * (1 - kr);
  const double kBlueFromU = 255.0 / 224.0 * 2 * (1 - kb);
  const double kGreenFromU = kBlueFromU * kb / kg;
  const double kGreenFromV = kRedFromV * kr / kg;

  const std::size_t chroma_width = (picture.width + 1) / 2;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(picture.width) * picture.height * 3);
  auto out = rgb.begin();
  for (std::uint32_t row = 0; row < picture.height; ++row) {
    for (std::uint32_t column = 0; column < picture.width; ++column) {
      const std::size_t chroma = (row / 2) * chroma_width + column / 2;
      const double y = kLuma * (picture.y[static_cast<std::size_t>(row) * picture.width + column] - 16);
      const double u = picture.u[chroma] - 128.0;
      const double v = picture.v[chroma] - 128.0;
      *out++ = to_byte(y + kRedFromV * v);
      *out++ = to_byte(y - kGreenFromU * u - kGreenFromV * v);
      *out++ = to_byte(y + kBlueFromU * u);
    }
  }
  return rgb;
}

}  // namespace quorv::host
