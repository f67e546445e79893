/*
 * Converts a BGRA rectangle to studio-range BT.709 NV12 without scaling, mapping each output pixel
 * of the clipped target to the input at the same offset. Each pixel with input gets a luma byte.
 * Each even-aligned 2x2 block gets one Cb/Cr pair from the mean of its pixels that had input, and
 * pixels without input keep their bytes.
 */
#include "bgra_to_nv12.h"

#include <algorithm>
#include <cmath>

namespace winsim {
namespace {

struct Colour {
  double r = 0, g = 0, b = 0;
};

// BT.709 luma weights; the colour differences are scaled to +-0.5 before the studio-range codes.
constexpr double kRed = 0.2126, kGreen = 0.7152, kBlue = 0.0722;

// Rounds half up and clamps, so 235.6 gives 236 and -3 gives 0.
std::uint8_t Code(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

double Luma(const Colour& c) {
  return kRed * c.r + kGreen * c.g + kBlue * c.b;
}

}  // namespace

void ConvertBgraToNv12Studio709(const BgraPicture& input, const RECT& source, Nv12Picture& output,
                                const RECT& target) {
  const LONG left = std::max<LONG>(target.left, 0);
  const LONG top = std::max<LONG>(target.top, 0);
  const LONG right = std::min<LONG>(target.right, static_cast<LONG>(output.width));
  const LONG bottom = std::min<LONG>(target.bottom, static_cast<LONG>(output.height));
  // The input colour of an output pixel, in 0..1, or nothing outside the input.
  const auto input_colour = [&](LONG x, LONG y, Colour& colour) {
    if (x < left || x >= right || y < top || y >= bottom) return false;
    // For example, target x 12 with target.left 10 and source.left 0 reads input column 2.
    const LONG sx = x - target.left + source.left;
    const LONG sy = y - target.top + source.top;
    if (sx < 0 || sy < 0 || sx >= static_cast<LONG>(input.width) || sy >= static_cast<LONG>(input.height))
      return false;
    const std::uint8_t* texel = input.texels + std::size_t(sy) * input.row_bytes + std::size_t(sx) * 4;
    colour = {texel[2] / 255.0, texel[1] / 255.0, texel[0] / 255.0};
    return true;
  };
  // Rounding down to even keeps each block on one chroma pair. A top of 3 starts at 2, and the
  // lambda then rejects row 2.
  for (LONG y = top & ~LONG{1}; y < bottom; y += 2) {
    for (LONG x = left & ~LONG{1}; x < right; x += 2) {
      Colour sum;
      int converted = 0;
      for (LONG dy = 0; dy < 2; ++dy) {
        for (LONG dx = 0; dx < 2; ++dx) {
          Colour c;
          if (!input_colour(x + dx, y + dy, c)) continue;
          output.luma[std::size_t(y + dy) * output.row_bytes + std::size_t(x + dx)] =
              Code(16 + 219 * Luma(c));
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
          ++converted;
        }
      }
      if (converted == 0) continue;
      const Colour mean{sum.r / converted, sum.g / converted, sum.b / converted};
      const double luma = Luma(mean);
      std::uint8_t* pair = output.chroma + std::size_t(y / 2) * output.row_bytes + std::size_t(x);
      // Pure blue has luma 0.0722, so Cb is 128 + 224*0.9278/1.8556 = 240, while any grey gives
      // 128.
      pair[0] = Code(128 + 224 * (mean.b - luma) / (2 * (1 - kBlue)));
      pair[1] = Code(128 + 224 * (mean.r - luma) / (2 * (1 - kRed)));
    }
  }
}

}  // namespace winsim
