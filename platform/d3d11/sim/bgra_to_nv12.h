#pragma once

#include <cstdint>

#include "platform/d3d11.h"

namespace winsim {

// Tight rows of one picture as the stand-in keeps its planes.
struct BgraPicture {
  const std::uint8_t* texels;
  UINT row_bytes;
  UINT width;
  UINT height;
};

struct Nv12Picture {
  std::uint8_t* luma;    // width bytes a row
  std::uint8_t* chroma;  // width / 2 Cb, Cr pairs a row, height / 2 rows
  UINT row_bytes;
  UINT width;
  UINT height;
};

// What the video processor does for an RGB input and a BT.709 studio-range YCbCr output: each pixel of
// `target` within the output takes its luma from the input pixel at the same offset in `source`; each
// 2x2 block takes its chroma from the average of the colours of its converted pixels. `source` and
// `target` have the same size (the stand-in does not scale). Pixels whose input lies outside the input
// picture are left as they were.
void ConvertBgraToNv12Studio709(const BgraPicture& input, const RECT& source, Nv12Picture& output,
                                const RECT& target);

}  // namespace winsim
