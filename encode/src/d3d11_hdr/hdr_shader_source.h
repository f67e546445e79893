#pragma once

#include <string_view>

namespace quorv::encode {

// The HLSL of the HDR converters, compiled at run time: `vs_main` draws one triangle over the viewport,
// and the pixel shaders turn linear scRGB texels into 10-bit BT.2020 PQ YCbCr codes of limited range:
// `y_main` and `uv_main` for the planes of P010, `yuv444_main` for three R16_UINT planes at once and
// `y410_main` for Y410.
std::string_view hdr_shader_source();

}  // namespace quorv::encode
