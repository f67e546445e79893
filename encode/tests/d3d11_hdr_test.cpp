// The HDR converters against a double-precision reference of their maths, on a picture with negative,
// out-of-range and very bright scRGB values, run by the stand-in's real shader execution.

#include <gtest/gtest.h>

#include <platform/d3d11.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "d3d11_hdr/hdr_444_converter.h"
#include "d3d11_hdr/hdr_p010_converter.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"

namespace quorv::encode {
namespace {

using Microsoft::WRL::ComPtr;

// Both dimensions are even, as the P010 chroma plane needs, and the 48 pixels run through the
// 15-colour palette more than three times.
constexpr UINT kWidth = 8;
constexpr UINT kHeight = 6;

// Half-precision floats as the capture's FP16 texels hold them (round to nearest even, no NaNs here).
std::uint16_t ToHalf(float value) {
  // The float's exponent bias of 127 is swapped for the half's 15. For example, 1.0f has exponent
  // 15 after rebiasing and mantissa 0, which gives half 0x3c00.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t sign = (bits >> 16) & 0x8000;
  const int exponent = static_cast<int>((bits >> 23) & 0xff) - 127 + 15;
  std::uint32_t mantissa = bits & 0x7fffff;
  // Exponent 31 is infinity in half. 65504, the largest finite half, has exponent 30 and so goes
  // on to the normal path.
  if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7c00);
  if (exponent <= 0) {
    // Values below 2^-25, less than half of the smallest subnormal 2^-24, become a signed zero,
    // and float zero lands here too.
    if (exponent < -10) return static_cast<std::uint16_t>(sign);
    // Example: 2^-15 has exponent 0, so the restored implicit bit 0x800000 shifted by 14 gives
    // 0x200, the subnormal 512 * 2^-24 = 2^-15.
    mantissa |= 0x800000;
    const int shift = 14 - exponent;
    std::uint32_t half = mantissa >> shift;
    const std::uint32_t rest = mantissa & ((1u << shift) - 1), middle = 1u << (shift - 1);
    // Rounds to nearest, ties to even, on the bits the shift dropped. A carry out of 0x3ff gives
    // 0x400, the smallest normal, which is the right value.
    if (rest > middle || (rest == middle && (half & 1) != 0)) ++half;
    return static_cast<std::uint16_t>(sign | half);
  }
  // The top ten of the 23 mantissa bits are kept, and the 13 below decide the rounding, with
  // 0x1000 exactly halfway. A carry from ++half runs into the exponent and gives the next power of
  // two.
  std::uint32_t half = (static_cast<std::uint32_t>(exponent) << 10) | (mantissa >> 13);
  const std::uint32_t rest = mantissa & 0x1fff;
  if (rest > 0x1000 || (rest == 0x1000 && (half & 1) != 0)) ++half;
  return static_cast<std::uint16_t>(sign | half);
}

// Gives the exact value of a half as a double. Subnormals are mantissa * 2^-24 and normals are
// (1024 + mantissa) * 2^(exponent - 25), so 0x3c00 is 1024 * 2^-10 = 1.
double FromHalf(std::uint16_t half) {
  const int exponent = (half >> 10) & 0x1f;
  const double mantissa = half & 0x3ff;
  const double magnitude =
      exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024 + mantissa, exponent - 25);
  return (half & 0x8000) != 0 ? -magnitude : magnitude;
}

struct Rgb {
  double r, g, b;
};

// Unrounded Y, Cb, Cr codes of a linear scRGB colour, in double precision.
std::array<double, 3> ReferenceCodes(const Rgb& c) {
  // Uses the same matrix, 80-nit scale, PQ constants and limited-range offsets as the shader's
  // codes(), so only the precision differs. Clamping to [0, 1] before PQ matches saturate:
  // negative light becomes no light, and anything past 10000 nits becomes the top of PQ.
  const double linear[3] = {0.627402 * c.r + 0.329292 * c.g + 0.043306 * c.b,
                            0.069095 * c.r + 0.919544 * c.g + 0.011360 * c.b,
                            0.016394 * c.r + 0.088028 * c.g + 0.895578 * c.b};
  double e[3];
  for (int i = 0; i < 3; ++i) {
    const double l = std::clamp(linear[i] * 80 / 10000, 0.0, 1.0);
    const double p = std::pow(l, 2610.0 / 16384);
    e[i] = std::pow((3424.0 / 4096 + 2413.0 / 128 * p) / (1 + 2392.0 / 128 * p), 2523.0 / 32);
  }
  const double y = 0.2627 * e[0] + 0.6780 * e[1] + 0.0593 * e[2];
  const double cb = -0.139630 * e[0] - 0.360370 * e[1] + 0.5 * e[2];
  const double cr = 0.5 * e[0] - 0.459786 * e[1] - 0.040214 * e[2];
  return {std::clamp(64 + 876 * y, 64.0, 940.0), std::clamp(512 + 896 * cb, 64.0, 960.0),
          std::clamp(512 + 896 * cr, 64.0, 960.0)};
}

// A code is the rounded reference exactly. The GPU computes in single precision, so a reference within
// 0.01 of a rounding boundary may come out as either code beside that boundary, and nothing else.
void ExpectCode(std::uint32_t got, double reference, const std::string& where) {
  // Example: a reference of 489.495 lies within 0.01 of 489.5, so both 489 and 490 pass, while a
  // reference of 489.3 must give exactly 489.
  const double below = std::floor(reference);
  if (std::abs(reference - below - 0.5) <= 0.01) {
    EXPECT_TRUE(got == static_cast<std::uint32_t>(below) || got == static_cast<std::uint32_t>(below) + 1)
        << where << ": got " << got << ", reference " << reference << " lies at a rounding boundary";
    return;
  }
  EXPECT_EQ(got, static_cast<std::uint32_t>(std::round(reference))) << where << ": reference " << reference;
}

class HdrConverters : public ::testing::Test {
 protected:
  // The texture holds the palette rounded to FP16, and pixels_ reads those rounded values back as
  // doubles. The reference therefore sees exactly what the GPU reads, not palette values such as
  // 0.018 that FP16 cannot hold.
  void SetUp() override {
    device_ = winsim::CreateStandInDevice();
    ASSERT_TRUE(device_);
    device_->GetImmediateContext(context_.GetAddressOf());
    // Black, 80-nit white, out-of-gamut colours with negative components, 1000 nits, beyond the 10000
    // nits PQ ends at, and the brightest FP16 value.
    const Rgb palette[] = {{0, 0, 0},          {1, 1, 1},       {-0.5, 0.25, 1.5}, {12.5, 12.5, 12.5},
                           {200, 150, 125},    {0.5, -2, 3},    {125, 0, 0},       {-1, -1, -1},
                           {0.018, 0.2, 0.75}, {65504, 1, 0.5}, {0, 1, 0},         {4, 2, 1},
                           {0.25, 0.0625, 8},  {1, 0, 0},       {30, -0.125, 60}};
    std::vector<std::uint16_t> texels;
    for (UINT i = 0; i < kWidth * kHeight; ++i) {
      // 7 and 15 share no factor, so every 15 consecutive pixels show each colour once. A right
      // neighbour is 7 entries on and the pixel below is 56 mod 15 = 11 entries on, so the chroma
      // averages mix unlike colours.
      const Rgb& c = palette[(i * 7) % std::size(palette)];
      for (const double component : {c.r, c.g, c.b, 1.0})
        texels.push_back(ToHalf(static_cast<float>(component)));
    }
    for (std::size_t i = 0; i < texels.size(); i += 4) {
      pixels_.push_back({FromHalf(texels[i]), FromHalf(texels[i + 1]), FromHalf(texels[i + 2])});
    }
    D3D11_TEXTURE2D_DESC desc{kWidth,
                              kHeight,
                              1,
                              1,
                              DXGI_FORMAT_R16G16B16A16_FLOAT,
                              {1, 0},
                              D3D11_USAGE_DEFAULT,
                              D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                              0,
                              0};
    // Four 16-bit components make 8 bytes a texel, so a row is 64 bytes.
    const D3D11_SUBRESOURCE_DATA data{texels.data(), kWidth * 8, 0};
    ASSERT_EQ(device_->CreateTexture2D(&desc, &data, source_.GetAddressOf()), S_OK);
  }

  // A subresource's samples of `bytes` each, through a staging copy as an encoder would read them.
  std::vector<std::uint32_t> Samples(ID3D11Texture2D* texture, UINT subresource, UINT bytes, UINT row_samples,
                                     UINT rows) {
    // Copying desc gives the staging texture the same size, format and array size. EXPECT is used
    // rather than ASSERT because gtest's ASSERT macros work only in functions that return void.
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()), S_OK);
    context_->CopyResource(staging.Get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(context_->Map(staging.Get(), subresource, D3D11_MAP_READ, 0, &mapped), S_OK);
    std::vector<std::uint32_t> samples;
    for (UINT row = 0; row < rows; ++row) {
      for (UINT i = 0; i < row_samples; ++i) {
        std::uint32_t sample = 0;
        // Copies `bytes` bytes of each sample into a zeroed 32-bit value, so 2-byte samples fill
        // the low half. Rows are stepped by the driver's RowPitch, not by row_samples * bytes.
        std::memcpy(&sample,
                    static_cast<const std::uint8_t*>(mapped.pData) + row * mapped.RowPitch + i * bytes,
                    bytes);
        samples.push_back(sample);
      }
    }
    context_->Unmap(staging.Get(), subresource);
    return samples;
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<ID3D11Texture2D> source_;
  // Holds the FP16-rounded source colours in row-major order, one per texel.
  std::vector<Rgb> pixels_;
};

TEST_F(HdrConverters, P010HoldsLumaPerPixelAndChromaOfEachColumnPairsRows) {
  auto converter = HdrP010Converter::create(device_.Get(), kWidth, kHeight, D3D11_BIND_RENDER_TARGET);
  ASSERT_TRUE(converter) << converter.error().chain();
  auto output = (*converter)->convert(source_.Get(), DXGI_FORMAT_R16G16B16A16_FLOAT);
  ASSERT_TRUE(output) << output.error().chain();
  // Luma rows, then half as many rows of Cb, Cr pairs: two 16-bit samples a pixel of the chroma plane.
  const std::vector<std::uint32_t> samples = Samples(*output, 0, 2, kWidth, kHeight + kHeight / 2);
  for (UINT y = 0; y < kHeight; ++y) {
    for (UINT x = 0; x < kWidth; ++x) {
      const std::uint32_t sample = samples[y * kWidth + x];
      // The 10-bit code sits in the upper bits, so the six low bits must be zero, and >> 6 gives
      // the code back.
      EXPECT_EQ(sample & 0x3f, 0u);
      ExpectCode(sample >> 6, ReferenceCodes(pixels_[y * kWidth + x])[0],
                 "luma " + std::to_string(x) + "," + std::to_string(y));
    }
  }
  for (UINT y = 0; y < kHeight / 2; ++y) {
    for (UINT x = 0; x < kWidth / 2; ++x) {
      // The reference averages column 2x of rows 2y and 2y+1 only, with no horizontal neighbour,
      // just as uv_main loads its two texels.
      const Rgb& top = pixels_[2 * y * kWidth + 2 * x];
      const Rgb& bottom = pixels_[(2 * y + 1) * kWidth + 2 * x];
      const auto codes =
          ReferenceCodes({(top.r + bottom.r) / 2, (top.g + bottom.g) / 2, (top.b + bottom.b) / 2});
      const std::string where = std::to_string(x) + "," + std::to_string(y);
      // Chroma row y comes after the kHeight luma rows, and within it sample 2x is Cb and 2x+1 is
      // Cr.
      ExpectCode(samples[(kHeight + y) * kWidth + 2 * x] >> 6, codes[1], "Cb " + where);
      ExpectCode(samples[(kHeight + y) * kWidth + 2 * x + 1] >> 6, codes[2], "Cr " + where);
    }
  }
}

TEST_F(HdrConverters, FourFourFourHoldsEveryPixelsCodesPlanarOrPacked) {
  for (const Hdr444Mode mode : {Hdr444Mode::Planar, Hdr444Mode::Y410}) {
    SCOPED_TRACE(mode == Hdr444Mode::Planar ? "planar" : "Y410");
    auto converter = Hdr444Converter::create(device_.Get(), kWidth, kHeight, mode);
    ASSERT_TRUE(converter) << converter.error().chain();
    auto output = (*converter)->convert(source_.Get(), DXGI_FORMAT_R16G16B16A16_FLOAT);
    ASSERT_TRUE(output) << output.error().chain();
    std::array<std::vector<std::uint32_t>, 3> planes;
    if (mode == Hdr444Mode::Planar) {
      // Planar output gives Y, Cb and Cr each their own subresource, 0 to 2, with the same
      // upper-bit packing as P010.
      for (UINT slice = 0; slice < 3; ++slice) planes[slice] = Samples(*output, slice, 2, kWidth, kHeight);
      for (auto& plane : planes) {
        for (std::uint32_t& sample : plane) {
          EXPECT_EQ(sample & 0x3f, 0u);
          sample >>= 6;
        }
      }
    } else {
      // Cb in bits 0-9, Y in 10-19, Cr in 20-29, alpha 0.
      for (const std::uint32_t word : Samples(*output, 0, 4, kWidth, kHeight)) {
        // The top two bits are the alpha, which the shader writes as 0.
        EXPECT_EQ(word >> 30, 0u);
        // planes[] is indexed Y, Cb, Cr in the order ReferenceCodes returns them, so Y comes from
        // the middle field.
        planes[0].push_back((word >> 10) & 0x3ff);
        planes[1].push_back(word & 0x3ff);
        planes[2].push_back((word >> 20) & 0x3ff);
      }
    }
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      const auto codes = ReferenceCodes(pixels_[i]);
      for (std::size_t plane = 0; plane < 3; ++plane) {
        ExpectCode(planes[plane][i], codes[plane],
                   "plane " + std::to_string(plane) + " pixel " + std::to_string(i));
      }
    }
  }
}

// scRGB (1, 1, 1) is 80-nit white: PQ about 0.4859 on every component, so luma code 490 and neutral
// chroma, whatever the reference says.
TEST_F(HdrConverters, EightyNitWhiteIsLumaCode490WithNeutralChroma) {
  // Each row of the BT.709-to-BT.2020 matrix sums to 1 within 1e-6, so white keeps equal
  // components after the matrix. The Cb and Cr weights each sum to 0, which leaves both at 512.
  // For luma, 64 + 876 × 0.4859 ≈ 489.65.
  const std::vector<std::uint16_t> white(std::size_t{kWidth} * kHeight * 4, ToHalf(1.0f));
  D3D11_TEXTURE2D_DESC desc{};
  // Taking source_'s description keeps the size, format and bind flags the same as in the other
  // tests.
  source_->GetDesc(&desc);
  const D3D11_SUBRESOURCE_DATA data{white.data(), kWidth * 8, 0};
  ComPtr<ID3D11Texture2D> source;
  ASSERT_EQ(device_->CreateTexture2D(&desc, &data, source.GetAddressOf()), S_OK);
  auto converter = Hdr444Converter::create(device_.Get(), kWidth, kHeight, Hdr444Mode::Y410);
  ASSERT_TRUE(converter) << converter.error().chain();
  auto output = (*converter)->convert(source.Get(), DXGI_FORMAT_R16G16B16A16_FLOAT);
  ASSERT_TRUE(output) << output.error().chain();
  for (const std::uint32_t word : Samples(*output, 0, 4, kWidth, kHeight)) {
    EXPECT_EQ((word >> 10) & 0x3ff, 490u);
    EXPECT_EQ(word & 0x3ff, 512u);
    EXPECT_EQ((word >> 20) & 0x3ff, 512u);
  }
}

// Capture cycles through a few textures: each gets its shader resource view once, eight are kept, and a
// ninth takes the oldest slot, the next newcomer the one after it.
TEST_F(HdrConverters, KeepTheViewsOfTheLastEightSources) {
  auto converter = Hdr444Converter::create(device_.Get(), kWidth, kHeight, Hdr444Mode::Y410);
  ASSERT_TRUE(converter) << converter.error().chain();
  // The cache goes only by identity, so the eight extra sources are made without contents.
  std::vector<ComPtr<ID3D11Texture2D>> sources = {source_};
  D3D11_TEXTURE2D_DESC desc{};
  source_->GetDesc(&desc);
  while (sources.size() < 9) {
    sources.emplace_back();
    ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, sources.back().GetAddressOf()), S_OK);
  }
  // Converts the listed sources in order and counts the CreateShaderResourceView calls recorded
  // during that batch.
  const auto views_made_by = [&](std::initializer_list<std::size_t> order) {
    winsim::StartRecordingCalls();
    for (const std::size_t i : order) {
      EXPECT_TRUE((*converter)->convert(sources[i].Get(), DXGI_FORMAT_R16G16B16A16_FLOAT)) << "source " << i;
    }
    winsim::StopRecordingCalls();
    return winsim::RecordedCalls("ID3D11Device::CreateShaderResourceView").size();
  };
  // Sources 0 to 7 fill slots 0 to 7 and wrap the cursor to 0, and the repeats of 0 and 7 are
  // hits.
  EXPECT_EQ(views_made_by({0, 1, 2, 3, 4, 5, 6, 7, 0, 7}), 8u);
  // Source 8 misses and goes into slot 0, the cursor moves to 1, and sources 1 to 7 still hit.
  EXPECT_EQ(views_made_by({8, 1, 2, 3, 4, 5, 6, 7}), 1u) << "the ninth source replaced the first's view";
  // Source 0 misses and goes into slot 1, evicting source 1, and the cursor moves to 2.
  EXPECT_EQ(views_made_by({0}), 1u) << "the first source's view was gone";
  // The slots now hold 8, 0, 2, ..., 7, so all three conversions hit.
  EXPECT_EQ(views_made_by({8, 0, 2}), 0u) << "the first source took the second's slot";
  // Source 1 was evicted, so it makes a view again, in slot 2.
  EXPECT_EQ(views_made_by({1}), 1u);
}

// Each step that fails names itself, so that a log line says which call of the set-up or the
// conversion went wrong.
TEST_F(HdrConverters, NameTheStepThatFailed) {
  // Each case scripts one call: operation is the name of the call to script, and message_start is
  // the expected start of the whole error chain.
  struct Case {
    const char* operation;
    bool p010;     // else Y410
    bool convert;  // the failure hits Convert, not Create
    const char* message_start;
    // The call succeeds without handing out its object instead of failing.
    bool without_object = false;
  };
  const Case cases[] = {
      {"ID3D11Device::CreateTexture2D", true, false, "CreateTexture2D(DXGI_FORMAT(104)) failed: "},
      {"ID3D11Device::CreateTexture2D", true, false, "CreateTexture2D(DXGI_FORMAT(104)) returned no object",
       true},
      {"ID3D11Device::CreateRenderTargetView", true, false, "create P010 plane render target failed: "},
      {"D3DCompile", true, false, "compile HDR shader failed: 0x80004005; "},
      {"ID3D11Device::CreateVertexShader", true, false, "create HDR vertex shader failed: "},
      {"ID3D11Device::CreatePixelShader", true, false, "create HDR pixel shader failed: "},
      {"ID3D11Device::CreateTexture2D", false, false, "create HDR 4:4:4 texture failed: "},
      {"ID3D11Device::CreateRenderTargetView", false, false, "create HDR 4:4:4 plane view failed: "},
      {"ID3D11Device::CreateShaderResourceView", true, true, "create HDR input shader view failed: "},
      {"ID3D11Device::CreateShaderResourceView", false, true, "create HDR input shader view failed: "},
  };
  // Scripts the case's call either to fail with E_FAIL or to succeed without handing out an
  // object.
  const auto script = [](const Case& c) {
    if (c.without_object)
      winsim::SucceedWithoutObject(c.operation);
    else
      winsim::FailCall(c.operation, static_cast<std::uint32_t>(E_FAIL));
  };
  // Scripts the failure for the step's call, then creates and converts; the first error's text.
  const auto failure_of = [&](const Case& c, auto create) -> std::string {
    // A create-time case is scripted before create. A convert-time case is scripted only after
    // create has succeeded, so create's own calls of the same name are left alone.
    if (!c.convert) script(c);
    auto converter = create();
    if (!converter) return converter.error().chain();
    script(c);
    auto converted = (*converter)->convert(source_.Get(), DXGI_FORMAT_R16G16B16A16_FLOAT);
    // "converted" means nothing failed and matches no expected prefix, so a case whose call was
    // never reached fails the check.
    return converted ? std::string("converted") : converted.error().chain();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + (c.p010 ? " P010" : " Y410") +
                 (c.without_object ? " without an object" : ""));
    const std::string failure =
        c.p010 ? failure_of(c,
                            [&] {
                              return HdrP010Converter::create(device_.Get(), kWidth, kHeight,
                                                              D3D11_BIND_RENDER_TARGET);
                            })
               : failure_of(c, [&] {
                   return Hdr444Converter::create(device_.Get(), kWidth, kHeight, Hdr444Mode::Y410);
                 });
    // Scripts are cleared after every case, so a script a case never triggered cannot hit the next
    // case.
    winsim::ClearCallScripts();
    EXPECT_TRUE(failure.starts_with(c.message_start)) << failure;
  }
}

TEST_F(HdrConverters, RefuseOddP010SizesAndSdrSources) {
  // 1081 rows cannot pair into whole chroma rows, and the chain is this message alone, with no
  // system code after it.
  auto odd = HdrP010Converter::create(device_.Get(), 1920, 1081, D3D11_BIND_RENDER_TARGET);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().chain(), "P010 dimensions must be even");
  auto converter = Hdr444Converter::create(device_.Get(), kWidth, kHeight, Hdr444Mode::Y410);
  ASSERT_TRUE(converter) << converter.error().chain();
  // source_ really is FP16. The check goes by the format the caller states, not by the texture,
  // and the message prints the enum's numeric value.
  auto sdr = (*converter)->convert(source_.Get(), DXGI_FORMAT_B8G8R8A8_UNORM);
  ASSERT_FALSE(sdr);
  EXPECT_EQ(sdr.error().chain(), "HDR conversion expected FP16 scRGB, got DXGI_FORMAT(87)");
}

}  // namespace
}  // namespace quorv::encode
