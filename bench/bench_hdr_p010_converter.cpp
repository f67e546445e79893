// The HDR encoders' P010 converter on one 1080p FP16 scRGB frame against a plain CPU loop of the same
// maths (BT.709 to BT.2020 primaries, PQ, BT.2020 YCbCr in 10-bit limited range, chroma averaged over two
// rows). On the stand-in the pixel shaders run on the CPU Vulkan driver, so the ratio shows what the
// converter, the shader pipeline and the texture copies add to the conversion itself; on Windows the two
// passes run on the GPU instead.

#include <benchmark/benchmark.h>

#include <platform/d3d11.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "d3d11_hdr/hdr_p010_converter.h"
#include "paired_timing.h"
#include "platform/sim/d3d11_control.h"

namespace {

using Microsoft::WRL::ComPtr;

constexpr UINT kWidth = 1920;
constexpr UINT kHeight = 1080;

// Normal half-precision values only: the texels below stay within 2^-14 and 65504.
std::uint16_t to_half(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t sign = (bits >> 16) & 0x8000;
  const std::uint32_t exponent = ((bits >> 23) & 0xff) - 127 + 15;
  return static_cast<std::uint16_t>(sign | exponent << 10 | ((bits >> 13) & 0x3ff));
}

float from_half(std::uint16_t half) {
  const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000) << 16;
  const std::uint32_t exponent = ((half >> 10) & 0x1f) - 15 + 127;
  return std::bit_cast<float>(sign | exponent << 23 | static_cast<std::uint32_t>(half & 0x3ff) << 13);
}

// A desktop with bright HDR highlights: scRGB values from 1/16 to 12.5 (1000 nits).
std::vector<std::uint16_t> desktop_texels() {
  std::vector<std::uint16_t> texels(std::size_t{kWidth} * kHeight * 4);
  for (std::size_t i = 0; i < texels.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      const float level = 0.0625f + static_cast<float>((i * 7 + c * 131 + i / 4096) % 200) / 16.0f;
      texels[i + c] = to_half(level);
    }
    texels[i + 3] = to_half(1.0f);
  }
  return texels;
}

struct Codes {
  float y, cb, cr;
};

Codes codes(float r, float g, float b) {
  const auto pq = [](float light) {
    const float p = std::pow(std::clamp(light * 80.0f / 10000.0f, 0.0f, 1.0f), 2610.0f / 16384.0f);
    return std::pow((3424.0f / 4096.0f + 2413.0f / 128.0f * p) / (1 + 2392.0f / 128.0f * p), 2523.0f / 32.0f);
  };
  const float er = pq(0.627402f * r + 0.329292f * g + 0.043306f * b);
  const float eg = pq(0.069095f * r + 0.919544f * g + 0.011360f * b);
  const float eb = pq(0.016394f * r + 0.088028f * g + 0.895578f * b);
  const float y = 0.2627f * er + 0.6780f * eg + 0.0593f * eb;
  const float cb = -0.139630f * er - 0.360370f * eg + 0.5f * eb;
  const float cr = 0.5f * er - 0.459786f * eg - 0.040214f * eb;
  return {std::clamp(64 + 876 * y, 64.0f, 940.0f), std::clamp(512 + 896 * cb, 64.0f, 960.0f),
          std::clamp(512 + 896 * cr, 64.0f, 960.0f)};
}

std::uint16_t sample(float code) {
  return static_cast<std::uint16_t>(static_cast<unsigned>(std::lround(code)) << 6);
}

// The floor: the same maths straight from FP16 rows to the two P010 planes.
void convert_on_cpu(const std::uint16_t* texels, std::uint16_t* luma, std::uint16_t* chroma) {
  const auto rgb = [&](std::size_t pixel) {
    const std::uint16_t* t = texels + pixel * 4;
    return std::array<float, 3>{from_half(t[0]), from_half(t[1]), from_half(t[2])};
  };
  for (UINT y = 0; y < kHeight; ++y) {
    for (UINT x = 0; x < kWidth; ++x) {
      const auto [r, g, b] = rgb(std::size_t{y} * kWidth + x);
      luma[std::size_t{y} * kWidth + x] = sample(codes(r, g, b).y);
    }
  }
  for (UINT y = 0; y < kHeight; y += 2) {
    for (UINT x = 0; x < kWidth; x += 2) {
      const auto top = rgb(std::size_t{y} * kWidth + x);
      const auto bottom = rgb(std::size_t{y + 1} * kWidth + x);
      const Codes c = codes((top[0] + bottom[0]) / 2, (top[1] + bottom[1]) / 2, (top[2] + bottom[2]) / 2);
      std::uint16_t* pair = chroma + std::size_t{y / 2} * kWidth + x;
      pair[0] = sample(c.cb);
      pair[1] = sample(c.cr);
    }
  }
}

void BM_HdrP010ConverterVsCpuLoop(benchmark::State& state) {
  ComPtr<ID3D11Device> device = winsim::CreateStandInDevice();
  auto converter =
      quorv::encode::HdrP010Converter::create(device.Get(), kWidth, kHeight, D3D11_BIND_RENDER_TARGET);
  if (!converter) {
    state.SkipWithError(converter.error().chain().c_str());
    return;
  }
  const std::vector<std::uint16_t> texels = desktop_texels();
  const D3D11_TEXTURE2D_DESC desc{kWidth,
                                  kHeight,
                                  1,
                                  1,
                                  DXGI_FORMAT_R16G16B16A16_FLOAT,
                                  {1, 0},
                                  D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                                  0,
                                  0};
  const D3D11_SUBRESOURCE_DATA data{texels.data(), kWidth * 8, 0};
  ComPtr<ID3D11Texture2D> source;
  device->CreateTexture2D(&desc, &data, source.GetAddressOf());
  // The first draw of a pipeline builds it; that is start-up, not per-frame cost.
  if (auto warm = (*converter)->convert(source.Get(), DXGI_FORMAT_R16G16B16A16_FLOAT); !warm) {
    state.SkipWithError(warm.error().chain().c_str());
    return;
  }
  std::vector<std::uint16_t> luma(std::size_t{kWidth} * kHeight);
  std::vector<std::uint16_t> chroma(std::size_t{kWidth} * kHeight / 2);

  PairedTiming timing;
  timing.run(
      state,
      [&] {
        convert_on_cpu(texels.data(), luma.data(), chroma.data());
        benchmark::DoNotOptimize(luma.data());
        benchmark::DoNotOptimize(chroma.data());
      },
      [&] {
        auto output = (*converter)->convert(source.Get(), DXGI_FORMAT_R16G16B16A16_FLOAT);
        benchmark::DoNotOptimize(output);
      });
  // Converter time over loop time: 1.0 would be the converter costing no more than the maths.
  timing.report(state, "cpu_loop", "converter");
}

BENCHMARK(BM_HdrP010ConverterVsCpuLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
