// The NV12 converter of the SDR encoders on one 1080p frame against a plain CPU loop of the same BT.709
// studio-range maths. On the stand-in the video processor runs on the CPU, so the ratio shows what the
// converter and the stand-in add on top of the conversion itself (plane copies in and out of the
// textures, the view lookup); on Windows the blit runs in the GPU's fixed-function processor instead.

#include <benchmark/benchmark.h>

#include <platform/d3d11.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "d3d11/nv12_converter.h"
#include "paired_timing.h"
#include "platform/sim/d3d11_control.h"

namespace {

using Microsoft::WRL::ComPtr;

constexpr UINT kWidth = 1920;
constexpr UINT kHeight = 1080;

std::vector<std::uint8_t> desktop_texels() {
  std::vector<std::uint8_t> texels(std::size_t{kWidth} * kHeight * 4);
  for (std::size_t i = 0; i < texels.size(); ++i)
    texels[i] = static_cast<std::uint8_t>((i * 7 + i / 4096) % 256);
  return texels;
}

std::uint8_t code(float value) {
  return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : static_cast<int>(value + 0.5f));
}

// The floor: the conversion alone, straight from BGRA rows to the two NV12 planes.
void convert_on_cpu(const std::uint8_t* bgra, std::uint8_t* luma, std::uint8_t* chroma) {
  const auto y_of = [](float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; };
  for (UINT y = 0; y < kHeight; y += 2) {
    for (UINT x = 0; x < kWidth; x += 2) {
      float r = 0, g = 0, b = 0;
      for (UINT i = 0; i < 4; ++i) {
        const std::size_t px = std::size_t{y + i / 2} * kWidth + x + i % 2;
        const float pr = bgra[px * 4 + 2] / 255.0f, pg = bgra[px * 4 + 1] / 255.0f,
                    pb = bgra[px * 4] / 255.0f;
        luma[px] = code(16 + 219 * y_of(pr, pg, pb));
        r += pr / 4;
        g += pg / 4;
        b += pb / 4;
      }
      const float l = y_of(r, g, b);
      std::uint8_t* pair = chroma + std::size_t{y / 2} * kWidth + x;
      pair[0] = code(128 + 224 * (b - l) / 1.8556f);
      pair[1] = code(128 + 224 * (r - l) / 1.5748f);
    }
  }
}

void BM_Nv12ConverterVsCpuLoop(benchmark::State& state) {
  ComPtr<ID3D11Device> device = winsim::CreateStandInDevice();
  quorv::encode::EncoderConfig config;
  config.width = kWidth;
  config.height = kHeight;
  config.frame_rate_num = 60;
  config.frame_rate_den = 1;
  auto converter = quorv::encode::Nv12Converter::create(device.Get(), config, D3D11_BIND_RENDER_TARGET);
  if (!converter) {
    state.SkipWithError(converter.error().chain().c_str());
    return;
  }
  const std::vector<std::uint8_t> texels = desktop_texels();
  const D3D11_TEXTURE2D_DESC desc{kWidth,
                                  kHeight,
                                  1,
                                  1,
                                  DXGI_FORMAT_B8G8R8A8_UNORM,
                                  {1, 0},
                                  D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_RENDER_TARGET,
                                  0,
                                  0};
  const D3D11_SUBRESOURCE_DATA data{texels.data(), kWidth * 4, 0};
  ComPtr<ID3D11Texture2D> source;
  device->CreateTexture2D(&desc, &data, source.GetAddressOf());
  std::vector<std::uint8_t> luma(std::size_t{kWidth} * kHeight);
  std::vector<std::uint8_t> chroma(std::size_t{kWidth} * kHeight / 2);

  PairedTiming timing;
  timing.run(
      state,
      [&] {
        convert_on_cpu(texels.data(), luma.data(), chroma.data());
        benchmark::DoNotOptimize(luma.data());
        benchmark::DoNotOptimize(chroma.data());
      },
      [&] {
        auto output = (*converter)->convert(source.Get());
        benchmark::DoNotOptimize(output);
      });
  // Converter time over loop time: 1.0 would be the converter costing no more than the maths.
  timing.report(state, "cpu_loop", "converter");
}

BENCHMARK(BM_Nv12ConverterVsCpuLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
