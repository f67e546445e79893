// Draws with real shaders, read back through a staging copy as our code reads pictures: the stand-in
// must give the picture Direct3D gives, so a wrong shader gives a wrong picture.

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compile_test_support.h"
#include "d3d11_test_support.h"
#include "platform/d3d11.h"

namespace {

using namespace d3d11_testing;

// One full-screen triangle from the vertex number, as the converters draw, with outputs in an order the
// pixel shaders below do not all follow.
constexpr char kVertexShader[] = R"(
struct Interpolated {
  float4 position : SV_Position;
  float2 uv : TEXCOORD0;
  float4 first : COLOR0;
  float4 second : COLOR1;
};
Interpolated vs_main(uint id : SV_VertexID) {
  Interpolated o;
  float2 p = float2((id << 1) & 2, id & 2);
  o.position = float4(p.x * 2 - 1, p.y * -2 + 1, 0, 1);
  o.uv = p;
  o.first = float4(0.25, 0.5, 0.75, 1);
  o.second = float4(0.125, 0.375, 0.625, 0.875);
  return o;
}
)";

// Pixel entry points, each compiled on its own by PixelShader. luma_main and chroma_main turn the
// interpolated uv into one or two channels; linked_main names its inputs in an order unlike the
// vertex outputs; load_main, sample_main and swapped_main read the bound picture; codes_main and
// packed_main write integer codes from the pixel position; weights_main returns the constant
// buffer as it stands.
constexpr char kPixelShaders[] = R"(
cbuffer Weights : register(b0) { float4 luma_weights; };
Texture2D<float4> picture : register(t0);
SamplerState nearest : register(s0);

float luma_main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
  return dot(uv, luma_weights.xy);
}
float2 chroma_main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
  return float2(uv.y, 1 - uv.x);
}
float4 linked_main(float4 second : COLOR1, float2 uv : TEXCOORD0, float4 first : COLOR0) : SV_Target {
  return float4(first.x, second.y, first.z - second.x, 1);
}
float4 load_main(float4 position : SV_Position) : SV_Target {
  return picture.Load(int3(position.xy, 0));
}
float4 sample_main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
  return picture.Sample(nearest, uv);
}
float4 swapped_main(float4 position : SV_Position) : SV_Target {
  return picture.Load(int3(position.xy, 0)).bgra;
}
struct Codes {
  uint first : SV_Target0;
  uint second : SV_Target1;
  uint third : SV_Target2;
};
Codes codes_main(float4 position : SV_Position) {
  uint2 p = uint2(position.xy);
  Codes codes;
  codes.first = (p.x + 16 * p.y) << 6;
  codes.second = (1023 - p.x) << 6;
  codes.third = (p.y * 100) << 6;
  return codes;
}
float4 weights_main() : SV_Target {
  return luma_weights;
}
uint4 packed_main(float4 position : SV_Position) : SV_Target {
  uint2 p = uint2(position.xy);
  return uint4(p.x * 3, p.y * 5, p.x + p.y, 0);
}
)";

// Compiles one entry point and records the compiler's messages as a non-fatal failure when hr is
// not S_OK. The returned code may then be null, so callers check it before use.
ComPtr<ID3DBlob> CompileOrFail(const char* source, const char* entry, const char* target) {
  const Compiled compiled = Compile(source, entry, target);
  EXPECT_EQ(compiled.hr, S_OK) << entry << ": " << compiled.messages;
  return compiled.code;
}

// Origin at the top left, depth range 0 to 1. The triangle's uv runs from 0 to 1 across the
// viewport, so the size given here sets the grid of pixel centres uv is taken at: 64 by 32 gives u
// = (x + 0.5) / 64.
D3D11_VIEWPORT Viewport(UINT width, UINT height) {
  return D3D11_VIEWPORT{0, 0, static_cast<FLOAT>(width), static_cast<FLOAT>(height), 0, 1};
}

// All tests of a suite share one hardware device, one immediate context and one vertex shader, and
// every helper works on these statics, so a case must unbind what it binds before the next case
// runs.
class Draw : public ::testing::Test {
 protected:
  // Runs once per suite. An assert here only leaves this function; a missing device is caught
  // again in SetUp, which skips each test.
  static void SetUpTestSuite() {
    device_ = CreateHardwareDevice();
    if (!device_) return;
    device_->GetImmediateContext(context_.GetAddressOf());
    const ComPtr<ID3DBlob> code = CompileOrFail(kVertexShader, "vs_main", "vs_5_0");
    ASSERT_TRUE(code);
    ASSERT_EQ(device_->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                          vertex_shader_.GetAddressOf()),
              S_OK);
    // The first draw sets the GPU up; no case should pay for it alone.
    const ComPtr<ID3D11Texture2D> target =
        Texture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    DrawInto(PixelShader("linked_main").Get(), {RenderTarget(target.Get(), DXGI_FORMAT_UNKNOWN)},
             Viewport(8, 8));
  }
  // Releases the shared objects when the suite ends, so the next suite's SetUpTestSuite starts
  // from empty pointers and makes its own device.
  static void TearDownTestSuite() {
    vertex_shader_.Reset();
    context_.Reset();
    device_.Reset();
  }
  // A null device means CreateHardwareDevice gave nothing in SetUpTestSuite, so every test body is
  // skipped rather than failed.
  void SetUp() override {
    if (!device_) GTEST_SKIP() << kNeedsDevice;
  }

  // Default-usage texture from TextureDesc with the given bind flags. Initial data is passed only
  // when `pixels` is set, with `row_bytes` as its pitch. Failure is a non-fatal expectation, so
  // the result may be null.
  static ComPtr<ID3D11Texture2D> Texture(UINT width, UINT height, DXGI_FORMAT format, UINT bind_flags,
                                         const void* pixels = nullptr, UINT row_bytes = 0) {
    D3D11_TEXTURE2D_DESC desc = TextureDesc(width, height, format);
    desc.BindFlags = bind_flags;
    // The slice pitch matters only for 3D textures, so it stays 0.
    const D3D11_SUBRESOURCE_DATA data{pixels, row_bytes, 0};
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device_->CreateTexture2D(&desc, pixels != nullptr ? &data : nullptr, texture.GetAddressOf()),
              S_OK);
    return texture;
  }
  // Compiles `entry` from kPixelShaders for ps_5_0 and makes a shader of it. Returns null when
  // either step fails, with the failure already recorded.
  static ComPtr<ID3D11PixelShader> PixelShader(const char* entry) {
    const ComPtr<ID3DBlob> code = CompileOrFail(kPixelShaders, entry, "ps_5_0");
    ComPtr<ID3D11PixelShader> shader;
    if (code) {
      EXPECT_EQ(device_->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                           shader.GetAddressOf()),
                S_OK);
    }
    return shader;
  }
  // With DXGI_FORMAT_UNKNOWN no description is passed, and the view takes the texture's own
  // format. Otherwise a zeroed description gives mip 0 in `format`. For NV12 and P010 that format
  // picks the plane: R8 or R16 for luma, R8G8 or R16G16 for chroma.
  static ComPtr<ID3D11RenderTargetView> RenderTarget(ID3D11Texture2D* texture, DXGI_FORMAT format) {
    D3D11_RENDER_TARGET_VIEW_DESC desc{};
    desc.Format = format;
    desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    ComPtr<ID3D11RenderTargetView> view;
    EXPECT_EQ(device_->CreateRenderTargetView(texture, format != DXGI_FORMAT_UNKNOWN ? &desc : nullptr,
                                              view.GetAddressOf()),
              S_OK);
    return view;
  }
  // One full-screen triangle into `targets`, then everything unbound again.
  static void DrawInto(ID3D11PixelShader* shader, const std::vector<ComPtr<ID3D11RenderTargetView>>& targets,
                       const D3D11_VIEWPORT& viewport) {
    // OMSetRenderTargets takes raw pointers. The ComPtrs in `targets` keep the views alive, and
    // temporaries built in a braced argument list last until DrawInto returns.
    std::vector<ID3D11RenderTargetView*> views;
    for (const auto& target : targets) views.push_back(target.Get());
    // No input layout or vertex buffer is needed, because the vertex shader builds each corner
    // from SV_VertexID alone.
    context_->IASetInputLayout(nullptr);
    context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context_->VSSetShader(vertex_shader_.Get(), nullptr, 0);
    context_->PSSetShader(shader, nullptr, 0);
    context_->OMSetRenderTargets(static_cast<UINT>(views.size()), views.data(), nullptr);
    context_->RSSetViewports(1, &viewport);
    // Vertex ids 0, 1, 2 give p = (0,0), (2,0), (0,2), and so clip positions (-1,1), (3,1),
    // (-1,-3). That is one triangle covering the whole viewport, with uv = p running from 0 to 1
    // across its visible part.
    context_->Draw(3, 0);
    // Unbinding the targets keeps a texture from staying bound for output when the next step
    // copies it or binds it as a shader input.
    context_->OMSetRenderTargets(0, nullptr, nullptr);
  }
  // A subresource, as the CPU sees it through a staging copy.
  static std::vector<std::uint8_t> Pixels(ID3D11Texture2D* texture, UINT row_bytes, UINT rows,
                                          UINT subresource = 0) {
    // The staging twin copies the texture's whole description and changes only usage, binding and
    // CPU access. Size, format and array size therefore match, and CopyResource accepts the pair.
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()), S_OK);
    // An empty result makes the caller's size check fail, instead of copying into a null texture.
    if (!staging) return {};
    context_->CopyResource(staging.Get(), texture);
    // ReadBack is asked for `rows` rows of `row_bytes` each. Callers compare its result with
    // tightly packed rows, so no row pitch padding is in it. For an array texture with one mip
    // level, subresource n is slice n.
    return ReadBack(context_.Get(), staging.Get(), row_bytes, rows, subresource);
  }

  // Static so that the suite-wide setup and the static helpers reach one device; inline lets them
  // be defined inside the class.
  static inline ComPtr<ID3D11Device> device_;
  static inline ComPtr<ID3D11DeviceContext> context_;
  static inline ComPtr<ID3D11VertexShader> vertex_shader_;
};

// One planar 4:2:0 format: the texture format, the view formats that select its luma and chroma
// planes for rendering, and the bytes in one sample of either plane.
struct VideoFormatCase {
  const char* name;
  DXGI_FORMAT format;
  DXGI_FORMAT luma_view;
  DXGI_FORMAT chroma_view;
  UINT bytes_per_sample;
  // One 10-bit code for P010; one code for NV12.
  UINT tolerance;
};

// Cases print as their names in test output.
void PrintTo(const VideoFormatCase& c, std::ostream* out) {
  *out << c.name;
}

// Runs Draw's shared device and helpers once for each VideoFormatCase.
class DrawPlanes : public Draw, public ::testing::WithParamInterface<VideoFormatCase> {};

// Each plane of a 4:2:0 texture is drawn in a pass of its own through a view in its plane's format, at
// its own size; the samples must be the function of the texture coordinate that the shader computes.
TEST_P(DrawPlanes, EachPlaneHoldsTheShadersFunctionOfTheTextureCoordinate) {
  const VideoFormatCase& c = GetParam();
  constexpr UINT kWidth = 64, kHeight = 32;
  const ComPtr<ID3D11Texture2D> texture = Texture(kWidth, kHeight, c.format, D3D11_BIND_RENDER_TARGET);
  ASSERT_TRUE(texture);
  // luma_main reads only the first two weights, so each luma sample should be 0.75 * u + 0.25 * v.
  // Sixteen bytes fill one constant register.
  const float weights[4] = {0.75f, 0.25f, 0, 0};
  const D3D11_BUFFER_DESC buffer_desc{
      sizeof(weights), D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
  ComPtr<ID3D11Buffer> constants;
  ASSERT_EQ(device_->CreateBuffer(&buffer_desc, nullptr, constants.GetAddressOf()), S_OK);
  // A default-usage buffer is filled with UpdateSubresource; RefusesConstantBuffersDirect3DRefuses
  // shows it cannot be mapped.
  context_->UpdateSubresource(constants.Get(), 0, nullptr, weights, 0, 0);
  ID3D11Buffer* const bound[] = {constants.Get()};
  context_->PSSetConstantBuffers(0, 1, bound);
  DrawInto(PixelShader("luma_main").Get(), {RenderTarget(texture.Get(), c.luma_view)},
           Viewport(kWidth, kHeight));
  // The chroma view is half the texture in each direction, so the viewport is 32 by 16 and uv
  // spans the chroma plane. chroma_main writes Cb = v and Cr = 1 - u as the view's two channels.
  DrawInto(PixelShader("chroma_main").Get(), {RenderTarget(texture.Get(), c.chroma_view)},
           Viewport(kWidth / 2, kHeight / 2));
  // The context is shared with later tests, so the constant buffer is unbound before the checks.
  ID3D11Buffer* const none[] = {nullptr};
  context_->PSSetConstantBuffers(0, 1, none);

  // One pitch fits both planes: a luma row has 64 samples, and a chroma row has 32 Cb, Cr pairs,
  // which is 64 samples too. P010 doubles both to 128 bytes.
  const UINT row_bytes = kWidth * c.bytes_per_sample;
  // 32 luma rows, followed by 16 chroma rows.
  const std::vector<std::uint8_t> pixels = Pixels(texture.Get(), row_bytes, kHeight + kHeight / 2);
  ASSERT_EQ(pixels.size(), std::size_t{row_bytes} * (kHeight + kHeight / 2));
  // P010 keeps its 10 bits at the top of each 16-bit word, so its samples are read as 16-bit UNORM
  // against 65535.
  const double full_scale = c.bytes_per_sample == 1 ? 255.0 : 65535.0;
  const auto sample = [&](UINT row, UINT index) {
    const std::uint8_t* at =
        pixels.data() + std::size_t{row} * row_bytes + std::size_t{index} * c.bytes_per_sample;
    // Two-byte samples are little-endian.
    return c.bytes_per_sample == 1 ? UINT{at[0]} : UINT{at[0]} | UINT{at[1]} << 8;
  };
  const auto expect_near = [&](UINT got, double value, const std::string& where) {
    // For NV12 luma at (0,0): u = 0.5 / 64 and v = 0.5 / 32, so the value is 0.00586 + 0.00391 =
    // 0.00977, and times 255 it rounds to 2.
    const double expected = std::round(value * full_scale);
    EXPECT_LE(std::abs(static_cast<double>(got) - expected), c.tolerance)
        << where << " expected " << expected;
  };
  for (UINT y = 0; y < kHeight; ++y) {
    for (UINT x = 0; x < kWidth; ++x) {
      // uv is interpolated at pixel centres, hence the half-pixel offset.
      const double u = (x + 0.5) / kWidth, v = (y + 0.5) / kHeight;
      expect_near(sample(y, x), 0.75 * u + 0.25 * v, "luma " + std::to_string(x) + "," + std::to_string(y));
    }
  }
  for (UINT y = 0; y < kHeight / 2; ++y) {
    for (UINT x = 0; x < kWidth / 2; ++x) {
      const double u = (x + 0.5) / (kWidth / 2), v = (y + 0.5) / (kHeight / 2);
      const std::string where = std::to_string(x) + "," + std::to_string(y);
      // Even samples of a chroma row are Cb and odd ones Cr. At NV12 (0,0), v = 0.5 / 16 gives Cb
      // round(7.97) = 8, and 1 - u = 1 - 0.5 / 32 gives Cr round(251.02) = 251.
      expect_near(sample(kHeight + y, 2 * x), v, "Cb " + where);
      expect_near(sample(kHeight + y, 2 * x + 1), 1 - u, "Cr " + where);
    }
  }
}

// The name generator uses each case's name, so test names end in Nv12 or P010; gtest needs these
// names to be unique identifiers.
INSTANTIATE_TEST_SUITE_P(VideoFormats, DrawPlanes,
                         ::testing::Values(VideoFormatCase{"Nv12", DXGI_FORMAT_NV12, DXGI_FORMAT_R8_UNORM,
                                                           DXGI_FORMAT_R8G8_UNORM, 1, 1},
                                           VideoFormatCase{"P010", DXGI_FORMAT_P010, DXGI_FORMAT_R16_UNORM,
                                                           DXGI_FORMAT_R16G16_UNORM, 2, 64}),
                         [](const ::testing::TestParamInfo<VideoFormatCase>& format) {
                           return std::string(format.param.name);
                         });

// Rounds to the nearest 8-bit code, with ties away from zero: 0.375 gives 95.625, so 96; 0.5 gives
// 127.5, so 128.
std::uint8_t Unorm8(double value) {
  return static_cast<std::uint8_t>(std::lround(value * 255));
}

// The pixel shader takes COLOR1, TEXCOORD0, COLOR0, while the vertex shader writes TEXCOORD0,
// COLOR0, COLOR1. Matching by position would feed it the wrong values and change every pixel.
TEST_F(Draw, LinksPixelInputsToVertexOutputsBySemanticNotByOrder) {
  const ComPtr<ID3D11Texture2D> target = Texture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET);
  DrawInto(PixelShader("linked_main").Get(), {RenderTarget(target.Get(), DXGI_FORMAT_UNKNOWN)},
           Viewport(8, 8));
  const std::vector<std::uint8_t> pixels = Pixels(target.Get(), 8 * 4, 8);
  // (first.x, second.y, first.z - second.x, 1) in B, G, R, A byte order.
  const std::vector<std::uint8_t> pixel = {Unorm8(0.75 - 0.125), Unorm8(0.375), Unorm8(0.25), 255};
  ASSERT_EQ(pixels.size(), 8u * 8 * 4);
  // Every input is a constant, so all 64 pixels must hold the same four bytes: 159, 96, 64, 255.
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_EQ(std::vector<std::uint8_t>(&pixels[i], &pixels[i] + 4), pixel) << "pixel " << i / 4;
  }
}

// The integer targets of the 4:4:4 outputs: three slices of an R16_UINT array drawn at once, and Y410
// through its R10G10B10A2_UINT view.
TEST_F(Draw, WritesIntegerCodesIntoArraySlicesAndPackedSamples) {
  constexpr UINT kWidth = 16, kHeight = 8;
  D3D11_TEXTURE2D_DESC desc = TextureDesc(kWidth, kHeight, DXGI_FORMAT_R16_UINT);
  // Three slices, each reached through its own view, so that one draw writes all three.
  desc.ArraySize = 3;
  desc.BindFlags = D3D11_BIND_RENDER_TARGET;
  ComPtr<ID3D11Texture2D> slices;
  ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, slices.GetAddressOf()), S_OK);
  std::vector<ComPtr<ID3D11RenderTargetView>> targets;
  for (UINT slice = 0; slice < 3; ++slice) {
    D3D11_RENDER_TARGET_VIEW_DESC view{};
    view.Format = DXGI_FORMAT_R16_UINT;
    view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    // MipSlice 0, FirstArraySlice `slice`, ArraySize 1.
    view.Texture2DArray = {0, slice, 1};
    targets.emplace_back();
    ASSERT_EQ(device_->CreateRenderTargetView(slices.Get(), &view, targets.back().GetAddressOf()), S_OK);
  }
  // SV_Target0 to SV_Target2 go to the views in order, so slice n receives output n.
  DrawInto(PixelShader("codes_main").Get(), targets, Viewport(kWidth, kHeight));
  // Y410 is drawn through an R10G10B10A2_UINT view, so the uint4 from packed_main lands in fields
  // of 10, 10, 10 and 2 bits.
  const ComPtr<ID3D11Texture2D> packed = Texture(kWidth, kHeight, DXGI_FORMAT_Y410, D3D11_BIND_RENDER_TARGET);
  DrawInto(PixelShader("packed_main").Get(), {RenderTarget(packed.Get(), DXGI_FORMAT_R10G10B10A2_UINT)},
           Viewport(kWidth, kHeight));

  // Assembles sample `index` from `bytes` little-endian bytes.
  const auto word = [](const std::vector<std::uint8_t>& pixels, std::size_t index, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t byte = 0; byte < bytes; ++byte)
      value |= std::uint32_t{pixels[index * bytes + byte]} << (8 * byte);
    return value;
  };
  const std::vector<std::uint8_t> first = Pixels(slices.Get(), kWidth * 2, kHeight, 0);
  const std::vector<std::uint8_t> second = Pixels(slices.Get(), kWidth * 2, kHeight, 1);
  const std::vector<std::uint8_t> third = Pixels(slices.Get(), kWidth * 2, kHeight, 2);
  const std::vector<std::uint8_t> words = Pixels(packed.Get(), kWidth * 4, kHeight);
  ASSERT_EQ(words.size(), std::size_t{kWidth} * kHeight * 4);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const std::size_t i = std::size_t{y} * kWidth + x;
      // Each code is shifted left by 6 and still fits 16 bits; the largest, (1023 - 0) << 6, is
      // 65472. At (3,2) the first slice holds (3 + 32) << 6 = 2240.
      EXPECT_EQ(word(first, i, 2), (x + 16 * y) << 6);
      EXPECT_EQ(word(second, i, 2), (1023 - x) << 6);
      EXPECT_EQ(word(third, i, 2), (y * 100) << 6);
      // R takes bits 0 to 9, G bits 10 to 19, B bits 20 to 29, and alpha is 0. At (2,1) this gives
      // 6 | 5 << 10 | 3 << 20 = 3150854. All three values stay below 1024.
      EXPECT_EQ(word(words, i, 4), x * 3 | (y * 5) << 10 | (x + y) << 20);
    }
  }
}

// A default constant buffer takes UpdateSubresource, a dynamic one a discarding Map; each draw sees what
// was written last.
TEST_F(Draw, ReadsConstantBuffersAsLastWritten) {
  const ComPtr<ID3D11Texture2D> target = Texture(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET);
  const ComPtr<ID3D11PixelShader> shader = PixelShader("weights_main");
  // Each usage gets its own buffer, bound to slot 0 before its two writes.
  for (const D3D11_USAGE usage : {D3D11_USAGE_DEFAULT, D3D11_USAGE_DYNAMIC}) {
    SCOPED_TRACE(usage == D3D11_USAGE_DEFAULT ? "default" : "dynamic");
    // A dynamic buffer is created with CPU write access; RefusesConstantBuffersDirect3DRefuses
    // shows it cannot be created without it.
    const UINT cpu_access = usage == D3D11_USAGE_DYNAMIC ? D3D11_CPU_ACCESS_WRITE : 0;
    const D3D11_BUFFER_DESC desc{16, usage, D3D11_BIND_CONSTANT_BUFFER, cpu_access, 0, 0};
    ComPtr<ID3D11Buffer> buffer;
    ASSERT_EQ(device_->CreateBuffer(&desc, nullptr, buffer.GetAddressOf()), S_OK);
    ID3D11Buffer* const bound[] = {buffer.Get()};
    context_->PSSetConstantBuffers(0, 1, bound);
    // Two writes go to the same buffer, so the second draw must show 1.0, not the 0.25 of the
    // first.
    for (const float red : {0.25f, 1.0f}) {
      const float weights[4] = {red, 0.5f, 0, 1};
      if (usage == D3D11_USAGE_DEFAULT) {
        context_->UpdateSubresource(buffer.Get(), 0, nullptr, weights, 0, 0);
      } else {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // A discarding map hands out memory for the whole buffer, and all 16 bytes are written
        // before Unmap.
        ASSERT_EQ(context_->Map(buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, weights, sizeof(weights));
        context_->Unmap(buffer.Get(), 0);
      }
      DrawInto(shader.Get(), {RenderTarget(target.Get(), DXGI_FORMAT_UNKNOWN)}, Viewport(4, 4));
      const std::vector<std::uint8_t> pixels = Pixels(target.Get(), 16, 4);
      ASSERT_EQ(pixels.size(), 64u);
      // weights_main returns (red, 0.5, 0, 1) as RGBA, so the B8G8R8A8 bytes are 0, 128, red and
      // 255; red 0.25 gives 64. Bytes 60 to 63 are the last of the 16 pixels.
      EXPECT_EQ(std::vector<std::uint8_t>(&pixels[60], &pixels[60] + 4),
                (std::vector<std::uint8_t>{0, Unorm8(0.5), Unorm8(red), 255}));
    }
  }
  // Unbinds slot 0 for the tests that follow on the shared context.
  ID3D11Buffer* const none[] = {nullptr};
  context_->PSSetConstantBuffers(0, 1, none);
}

TEST_F(Draw, RefusesConstantBuffersDirect3DRefuses) {
  struct Case {
    const char* name;
    D3D11_BUFFER_DESC desc;
  };
  // 20 bytes is not a multiple of the 16-byte register. 65552 bytes is 4097 registers, one over
  // the limit.
  const Case cases[] = {
      {"not whole registers", {20, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0}},
      {"dynamic without CPU writes", {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0}},
      {"more than 4096 registers", {65552, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ComPtr<ID3D11Buffer> buffer;
    EXPECT_EQ(device_->CreateBuffer(&c.desc, nullptr, buffer.GetAddressOf()), E_INVALIDARG) << c.name;
  }
  const D3D11_BUFFER_DESC fixed{16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
  ComPtr<ID3D11Buffer> buffer;
  ASSERT_EQ(device_->CreateBuffer(&fixed, nullptr, buffer.GetAddressOf()), S_OK);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // A default buffer is refused for WRITE_DISCARD, while the dynamic buffers above accept it.
  EXPECT_EQ(context_->Map(buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), E_INVALIDARG)
      << "a default buffer maps";
}

// A pixel shader entry, and whether its output should have red and blue exchanged against the
// source.
struct PictureCase {
  const char* entry;
  bool swaps_red_and_blue;
};

// Cases print as their names in test output.
void PrintTo(const PictureCase& c, std::ostream* out) {
  *out << c.entry;
}

class DrawPicture : public Draw, public ::testing::WithParamInterface<PictureCase> {};

// The same picture read by Load, by a point sampler, and by a shader that swaps two channels: the first
// two copy it, the third does not.
TEST_P(DrawPicture, ShowsWhatTheShaderMakesOfTheSource) {
  constexpr UINT kWidth = 16, kHeight = 8;
  std::vector<std::uint8_t> source(kWidth * 4 * kHeight);
  // Bytes two apart differ by 74 or 75 modulo 256, never 0. The B and R bytes of a pixel therefore
  // always differ, and a swap shows in every pixel.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37 + i / 64);
  const ComPtr<ID3D11Texture2D> picture = Texture(kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM,
                                                  D3D11_BIND_SHADER_RESOURCE, source.data(), kWidth * 4);
  ComPtr<ID3D11ShaderResourceView> view;
  ASSERT_EQ(device_->CreateShaderResourceView(picture.Get(), nullptr, view.GetAddressOf()), S_OK);
  D3D11_SAMPLER_DESC sampler_desc{};
  // Point filtering with clamping. The picture and the target are both 16 by 8, so pixel x's
  // centre uv, (x + 0.5) / 16, falls inside source texel x, and Sample returns that texel
  // unchanged.
  sampler_desc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
  sampler_desc.AddressU = sampler_desc.AddressV = sampler_desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  sampler_desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
  sampler_desc.MaxLOD = D3D11_FLOAT32_MAX;
  ComPtr<ID3D11SamplerState> sampler;
  ASSERT_EQ(device_->CreateSamplerState(&sampler_desc, sampler.GetAddressOf()), S_OK);
  ID3D11ShaderResourceView* const views[] = {view.Get()};
  ID3D11SamplerState* const samplers[] = {sampler.Get()};
  context_->PSSetShaderResources(0, 1, views);
  context_->PSSetSamplers(0, 1, samplers);
  const ComPtr<ID3D11Texture2D> target =
      Texture(kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET);
  DrawInto(PixelShader(GetParam().entry).Get(), {RenderTarget(target.Get(), DXGI_FORMAT_UNKNOWN)},
           Viewport(kWidth, kHeight));
  // The view is unbound so that the shared context does not keep the picture bound after this
  // test.
  ID3D11ShaderResourceView* const no_views[] = {nullptr};
  context_->PSSetShaderResources(0, 1, no_views);

  std::vector<std::uint8_t> expected = source;
  if (GetParam().swaps_red_and_blue) {
    // Bytes 0 and 2 of a B8G8R8A8 pixel are B and R. The .bgra swizzle returns (b, g, r, a), so
    // the target stores those two exchanged.
    for (std::size_t i = 0; i < expected.size(); i += 4) std::swap(expected[i], expected[i + 2]);
    ASSERT_NE(expected, source);
  }
  EXPECT_EQ(Pixels(target.Get(), kWidth * 4, kHeight), expected);
}

INSTANTIATE_TEST_SUITE_P(Shaders, DrawPicture,
                         ::testing::Values(PictureCase{"load_main", false}, PictureCase{"sample_main", false},
                                           PictureCase{"swapped_main", true}),
                         [](const ::testing::TestParamInfo<PictureCase>& shader) {
                           // Test names end in load_main, sample_main or swapped_main.
                           return std::string(shader.param.entry);
                         });

}  // namespace
