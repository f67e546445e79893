#include "rgb32_to_nv12.h"

#include <cstdint>

namespace winsim {
namespace {

// BT.709 luma weights (0.2126, 0.7152, 0.0722) and the colour difference scales (1.8556, 1.5748), each
// narrowed to the limited range (219 / 255 for luma, 224 / 255 for chroma), as 16.16 fixed point.
constexpr double kScale = 65536.0;
constexpr std::int32_t Fixed(double value) {
  return static_cast<std::int32_t>(value * kScale + (value < 0 ? -0.5 : 0.5));
}
constexpr double kLuma = 219.0 / 255.0;
constexpr double kChroma = 224.0 / 255.0;
constexpr std::int32_t kYR = Fixed(0.2126 * kLuma);
constexpr std::int32_t kYG = Fixed(0.7152 * kLuma);
constexpr std::int32_t kYB = Fixed(0.0722 * kLuma);
constexpr std::int32_t kCbR = Fixed(-0.2126 / 1.8556 * kChroma);
constexpr std::int32_t kCbG = Fixed(-0.7152 / 1.8556 * kChroma);
constexpr std::int32_t kCbB = Fixed(0.5 * kChroma);
constexpr std::int32_t kCrR = Fixed(0.5 * kChroma);
constexpr std::int32_t kCrG = Fixed(-0.7152 / 1.5748 * kChroma);
constexpr std::int32_t kCrB = Fixed(-0.0722 / 1.5748 * kChroma);

BYTE Luma(const BYTE* bgrx) {
  return static_cast<BYTE>(16 + ((kYR * bgrx[2] + kYG * bgrx[1] + kYB * bgrx[0] + (1 << 15)) >> 16));
}

// From the sums of four pixels: two more bits to shift. The offset keeps the sum positive before shifting.
BYTE Chroma(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t kr, std::int32_t kg,
            std::int32_t kb) {
  return static_cast<BYTE>(((128 << 18) + kr * r + kg * g + kb * b + (1 << 17)) >> 18);
}

}  // namespace

void ConvertRgb32ToNv12(const BYTE* rgb, std::ptrdiff_t rgb_stride, UINT32 width, UINT32 height, BYTE* nv12,
                        std::size_t nv12_stride) {
  BYTE* chroma = nv12 + nv12_stride * height;
  for (UINT32 y = 0; y < height; y += 2) {
    const BYTE* top = rgb + rgb_stride * static_cast<std::ptrdiff_t>(y);
    const BYTE* bottom = top + rgb_stride;
    BYTE* luma_top = nv12 + nv12_stride * y;
    BYTE* luma_bottom = luma_top + nv12_stride;
    BYTE* chroma_row = chroma + nv12_stride * (y / 2);
    for (UINT32 x = 0; x < width; x += 2) {
      const BYTE* pixels[4] = {top + 4 * x, top + 4 * x + 4, bottom + 4 * x, bottom + 4 * x + 4};
      luma_top[x] = Luma(pixels[0]);
      luma_top[x + 1] = Luma(pixels[1]);
      luma_bottom[x] = Luma(pixels[2]);
      luma_bottom[x + 1] = Luma(pixels[3]);
      std::int32_t r = 0, g = 0, b = 0;
      for (const BYTE* pixel : pixels) {
        b += pixel[0];
        g += pixel[1];
        r += pixel[2];
      }
      chroma_row[x] = Chroma(r, g, b, kCbR, kCbG, kCbB);
      chroma_row[x + 1] = Chroma(r, g, b, kCrR, kCrG, kCrB);
    }
  }
}

}  // namespace winsim
