#pragma once

#include <cstddef>

#include "platform/mf.h"

namespace winsim {

// Converts an RGB32 picture (bytes B, G, R, X per pixel) of even width and height to NV12 with BT.709
// coefficients in limited range (Y 16-235, Cb and Cr 16-240), each chroma sample from the average of its
// 2x2 pixels. `rgb` is the first row's start and `rgb_stride` the step to the next row, negative for a
// bottom-up picture; the NV12 picture's rows are `nv12_stride` bytes apart, its chroma plane right after
// `height` luma rows.
void ConvertRgb32ToNv12(const BYTE* rgb, std::ptrdiff_t rgb_stride, UINT32 width, UINT32 height, BYTE* nv12,
                        std::size_t nv12_stride);

}  // namespace winsim
