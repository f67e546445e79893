/*
 * Keeps the converters' HLSL as one raw string literal in static storage and hands out a view of
 * it, so the text lasts for the whole program and can be compiled any number of times. The source
 * includes nothing and binds only the one texture at t0. Every pixel entry point shares the same
 * colour maths and differs only in which texels it loads and how it packs the codes.
 */
#include "d3d11_hdr/hdr_shader_source.h"

namespace quorv::encode {

// vs_main needs no vertex buffer: SV_VertexID 0, 1 and 2 give p = (0,0), (2,0) and (0,2), which
// become clip positions (-1,1), (3,1) and (-1,-3), one triangle that covers the viewport. In
// uv_main, a chroma pixel centred at (1.5, 0.5) truncates to (1,0) and doubles to (2,0), so it
// averages source rows 0 and 1 at column 2.
std::string_view hdr_shader_source() {
  // Texels are fetched by position with Load: chroma takes exact source pixels, and no sampler is bound.
  static constexpr char kSource[] = R"(Texture2D<float4> source : register(t0);

float4 vs_main(uint id : SV_VertexID) : SV_Position {
  float2 p = float2((id << 1) & 2, id & 2);
  return float4(p.x * 2 - 1, p.y * -2 + 1, 0, 1);
}

static const float3x3 bt709_to_bt2020 = {
  0.627402, 0.329292, 0.043306,
  0.069095, 0.919544, 0.011360,
  0.016394, 0.088028, 0.895578
};

// SMPTE ST 2084 of absolute luminance; negative (out of gamut) light is no light.
float3 pq(float3 nits) {
  const float m1 = 2610.0 / 16384.0;
  const float m2 = 2523.0 / 32.0;
  const float c1 = 3424.0 / 4096.0;
  const float c2 = 2413.0 / 128.0;
  const float c3 = 2392.0 / 128.0;
  float3 p = pow(saturate(nits / 10000.0), m1);
  return pow((c1 + c2 * p) / (1 + c3 * p), m2);
}

// Y, Cb and Cr as 10-bit limited-range codes, not yet rounded. scRGB 1.0 is 80 nits.
float3 codes(float3 scrgb) {
  float3 e = pq(mul(bt709_to_bt2020, scrgb) * 80.0);
  float y = dot(e, float3(0.2627, 0.6780, 0.0593));
  float cb = dot(e, float3(-0.139630, -0.360370, 0.5));
  float cr = dot(e, float3(0.5, -0.459786, -0.040214));
  return float3(clamp(64 + 876 * y, 64, 940), clamp(512 + 896 * cb, 64, 960), clamp(512 + 896 * cr, 64, 960));
}

float3 texel(int2 p) {
  return source.Load(int3(p, 0)).rgb;
}

// P010 keeps the 10-bit code in the upper bits of each 16-bit sample.
float y_main(float4 position : SV_Position) : SV_Target {
  return round(codes(texel(int2(position.xy))).x) * 64.0 / 65535.0;
}

// Chroma sits on the even columns and between the two rows it averages.
float2 uv_main(float4 position : SV_Position) : SV_Target {
  int2 p = int2(position.xy) * 2;
  float3 c = codes((texel(p) + texel(p + int2(0, 1))) * 0.5);
  return round(c.yz) * 64.0 / 65535.0;
}

struct Planes {
  uint y : SV_Target0;
  uint cb : SV_Target1;
  uint cr : SV_Target2;
};

Planes yuv444_main(float4 position : SV_Position) {
  uint3 c = uint3(round(codes(texel(int2(position.xy)))));
  Planes planes;
  planes.y = c.x << 6;
  planes.cb = c.y << 6;
  planes.cr = c.z << 6;
  return planes;
}

// Y410 packs U in bits 0-9, Y in 10-19 and V in 20-29 of one word.
uint4 y410_main(float4 position : SV_Position) : SV_Target {
  uint3 c = uint3(round(codes(texel(int2(position.xy)))));
  return uint4(c.y, c.x, c.z, 0);
}
)";
  // sizeof counts the literal's closing NUL, and leaving it out gives D3DCompile the exact length
  // of the text.
  return std::string_view(kSource, sizeof(kSource) - 1);
}

}  // namespace quorv::encode
