// The software backend's cost per 1920x1080 frame against OpenH264 alone on the same pictures. The
// backend's path is the whole of what the helper pays per captured frame: the copy into the staging
// texture, the colour converter's BGRA to NV12 and the encoder transform, which here is OpenH264 behind
// the transform's interface. OpenH264 alone gets the same pictures already in I420, with the settings the
// transform gives it (High profile, constant bit rate, one thread), so the ratio shows what staging,
// conversion and the transform's buffer handling add on top of the encoder itself.

#include <benchmark/benchmark.h>
#include <platform/d3d11.h>
#include <wels/codec_api.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "backend/mft_h264.h"
#include "platform/sim/d3d11_control.h"
#include "platform/sim/winrt_control.h"

namespace {

using Clock = std::chrono::steady_clock;
using Microsoft::WRL::ComPtr;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kBitrate = 8'000'000;
constexpr float kFrameRate = 60.0f;
constexpr int kPictures = 8;

// The stand-in desktop's pictures: a bar that moves, a window of changing noise, the picture number.
std::vector<std::vector<std::uint8_t>> desktop_pictures() {
  std::vector<std::vector<std::uint8_t>> pictures;
  for (int n = 1; n <= kPictures; ++n)
    pictures.push_back(
        winsim::ScreenPicture(static_cast<std::uint64_t>(n), DXGI_FORMAT_B8G8R8A8_UNORM, kWidth, kHeight));
  return pictures;
}

ComPtr<ID3D11Texture2D> captured_texture(ID3D11Device* device, const std::vector<std::uint8_t>& bgra) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = kWidth;
  desc.Height = kHeight;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = 0x28;  // render target and shader resource, as a captured frame's
  ComPtr<ID3D11Texture2D> texture;
  if (FAILED(device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf())) ||
      !winsim::WriteTexturePixels(texture.Get(), bgra.data(), kWidth * 4))
    throw std::runtime_error("creating a captured texture failed");
  return texture;
}

// BT.709 limited range, chroma from the top-left pixel of each 2x2 block: the encoder's cost does not
// depend on how the chroma was filtered.
std::vector<std::uint8_t> i420_of(const std::vector<std::uint8_t>& bgra) {
  std::vector<std::uint8_t> i420(kWidth * kHeight * 3 / 2);
  std::uint8_t* u = i420.data() + kWidth * kHeight;
  std::uint8_t* v = u + kWidth * kHeight / 4;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint8_t* p = &bgra[(y * kWidth + x) * 4];
      const double b = p[0];
      const double g = p[1];
      const double r = p[2];
      i420[y * kWidth + x] = static_cast<std::uint8_t>(16 + (0.1826 * r + 0.6142 * g + 0.0620 * b));
      if (x % 2 == 0 && y % 2 == 0) {
        const std::size_t c = (y / 2) * (kWidth / 2) + x / 2;
        u[c] = static_cast<std::uint8_t>(128 + (-0.1006 * r - 0.3386 * g + 0.4392 * b));
        v[c] = static_cast<std::uint8_t>(128 + (0.4392 * r - 0.3989 * g - 0.0403 * b));
      }
    }
  }
  return i420;
}

struct OpenH264Encoder {
  ISVCEncoder* encoder = nullptr;

  OpenH264Encoder() {
    if (WelsCreateSVCEncoder(&encoder) != 0) throw std::runtime_error("WelsCreateSVCEncoder failed");
    SEncParamExt params{};
    encoder->GetDefaultParams(&params);
    params.iUsageType = CAMERA_VIDEO_REAL_TIME;
    params.iPicWidth = kWidth;
    params.iPicHeight = kHeight;
    params.fMaxFrameRate = kFrameRate;
    params.iTargetBitrate = kBitrate;
    params.iRCMode = RC_BITRATE_MODE;
    params.bEnableFrameSkip = false;
    params.iMultipleThreadIdc = 1;
    params.iEntropyCodingModeFlag = 1;
    params.sSpatialLayers[0] = SSpatialLayerConfig{};
    params.sSpatialLayers[0].iVideoWidth = kWidth;
    params.sSpatialLayers[0].iVideoHeight = kHeight;
    params.sSpatialLayers[0].fFrameRate = kFrameRate;
    params.sSpatialLayers[0].iSpatialBitrate = kBitrate;
    params.sSpatialLayers[0].uiProfileIdc = PRO_HIGH;
    if (encoder->InitializeExt(&params) != 0) throw std::runtime_error("InitializeExt failed");
  }
  ~OpenH264Encoder() {
    encoder->Uninitialize();
    WelsDestroySVCEncoder(encoder);
  }

  std::size_t encode(std::vector<std::uint8_t>& i420, long long time_ms) {
    SSourcePicture picture{};
    picture.iColorFormat = videoFormatI420;
    picture.iPicWidth = kWidth;
    picture.iPicHeight = kHeight;
    picture.iStride[0] = kWidth;
    picture.iStride[1] = picture.iStride[2] = kWidth / 2;
    picture.pData[0] = i420.data();
    picture.pData[1] = i420.data() + kWidth * kHeight;
    picture.pData[2] = picture.pData[1] + kWidth * kHeight / 4;
    picture.uiTimeStamp = time_ms;
    SFrameBSInfo info{};
    if (encoder->EncodeFrame(&picture, &info) != cmResultSuccess)
      throw std::runtime_error("EncodeFrame failed");
    return static_cast<std::size_t>(info.iFrameSizeInBytes);
  }
};

void BM_SoftwareBackendVsOpenH264(benchmark::State& state) {
  const auto pictures = desktop_pictures();
  ComPtr<ID3D11Device> device = winsim::CreateStandInDevice();
  std::vector<ComPtr<ID3D11Texture2D>> textures;
  std::vector<std::vector<std::uint8_t>> i420;
  for (const auto& picture : pictures) {
    textures.push_back(captured_texture(device.Get(), picture));
    i420.push_back(i420_of(picture));
  }
  quorv::encode::EncoderConfig config;
  config.width = kWidth;
  config.height = kHeight;
  config.frame_rate_num = static_cast<std::uint32_t>(kFrameRate);
  config.frame_rate_den = 1;
  config.bitrate = kBitrate;
  auto backend = quorv::encode::SoftwareH264Encoder::create(config, device.Get());
  if (!backend) throw std::runtime_error("creating the software backend failed");
  OpenH264Encoder alone;

  Clock::duration backend_time{};
  Clock::duration alone_time{};
  std::int64_t frame = 0;
  for (auto _ : state) {
    const auto k = static_cast<std::size_t>(frame % kPictures);
    const std::int64_t timestamp = frame * 10'000'000 / static_cast<std::int64_t>(kFrameRate);
    const auto start = Clock::now();
    auto encoded = (*backend)->encode(quorv::encode::EncodeInput{.texture = textures[k],
                                                                 .timestamp_100ns = timestamp,
                                                                 .duration_100ns = 166'667,
                                                                 .wall_clock_us = 0,
                                                                 .format = DXGI_FORMAT_B8G8R8A8_UNORM});
    const auto through_backend = Clock::now();
    benchmark::DoNotOptimize(alone.encode(i420[k], timestamp / 10'000));
    const auto through_alone = Clock::now();
    if (!encoded || encoded->empty()) throw std::runtime_error("the software backend gave no frame");
    backend_time += through_backend - start;
    alone_time += through_alone - through_backend;
    ++frame;
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["backend_ms_per_frame"] = 1e3 * std::chrono::duration<double>(backend_time).count() / frames;
  state.counters["openh264_ms_per_frame"] = 1e3 * std::chrono::duration<double>(alone_time).count() / frames;
  // Backend time over OpenH264's: 1.0 would be staging and conversion for free.
  state.counters["ratio_vs_openh264"] =
      benchmark::Counter(std::chrono::duration<double>(backend_time).count() /
                         std::chrono::duration<double>(alone_time).count());
}

BENCHMARK(BM_SoftwareBackendVsOpenH264)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
