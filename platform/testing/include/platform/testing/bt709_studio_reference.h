#pragma once

// The codes a BT.709 studio-range conversion of an 8-bit RGB colour must give, in double precision and
// unrounded, for the tests of whatever converts RGB to YCbCr (the video processor, its users).

#include <algorithm>
#include <array>

namespace quorv_testing {

struct Rgb8 {
  int r, g, b;
};

// Y, Cb, Cr of the colour, or of the mean of several colours when chroma is subsampled.
inline std::array<double, 3> Bt709StudioCodes(double r, double g, double b) {
  r /= 255;
  g /= 255;
  b /= 255;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double cb = (b - y) / 1.8556;
  const double cr = (r - y) / 1.5748;
  return {std::clamp(16 + 219 * y, 0.0, 255.0), std::clamp(128 + 224 * cb, 0.0, 255.0),
          std::clamp(128 + 224 * cr, 0.0, 255.0)};
}

}  // namespace quorv_testing
