// What the stand-in's video processor refuses rather than convert wrongly, and how it places a source
// rectangle in a destination rectangle.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "d3d11_test_support.h"
#include "platform/d3d11.h"
#include "platform/sim/d3d11_control.h"
#include "platform/testing/bt709_studio_reference.h"

namespace {

using namespace d3d11_testing;

constexpr UINT kSize = 8;

// The pieces are public so that the refusal cases below can break one each.
class StandInVideoProcessor : public ::testing::Test {
 public:
  void SetUp() override {
    device_ = winsim::CreateStandInDevice();
    ASSERT_TRUE(device_);
    ASSERT_EQ(device_.As(&video_device_), S_OK);
    device_->GetImmediateContext(context_.GetAddressOf());
    ASSERT_EQ(context_.As(&video_context_), S_OK);
    content_ = {D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE, {30, 1}, kSize, kSize, {30, 1}, kSize, kSize,
                D3D11_VIDEO_USAGE_PLAYBACK_NORMAL};
    ASSERT_EQ(video_device_->CreateVideoProcessorEnumerator(&content_, enumerator_.GetAddressOf()), S_OK);
    ASSERT_EQ(video_device_->CreateVideoProcessor(enumerator_.Get(), 0, processor_.GetAddressOf()), S_OK);
    source_ = Texture(DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET, SourceTexels().data());
    output_ = Texture(DXGI_FORMAT_NV12, D3D11_BIND_RENDER_TARGET, nullptr);
    ASSERT_EQ(video_device_->CreateVideoProcessorInputView(source_.Get(), enumerator_.Get(), &input_desc_,
                                                           input_view_.GetAddressOf()),
              S_OK);
    ASSERT_EQ(video_device_->CreateVideoProcessorOutputView(output_.Get(), enumerator_.Get(), &output_desc_,
                                                            output_view_.GetAddressOf()),
              S_OK);
    video_context_->VideoProcessorSetStreamColorSpace1(processor_.Get(), 0,
                                                       DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
    video_context_->VideoProcessorSetOutputColorSpace1(processor_.Get(),
                                                       DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709);
  }

  // Every pixel its own colour.
  static std::vector<std::uint8_t> SourceTexels() {
    std::vector<std::uint8_t> texels;
    for (UINT i = 0; i < kSize * kSize; ++i) {
      for (const UINT component : {i * 3, 255 - i * 2, (i * 37) % 256, 255u})
        texels.push_back(static_cast<std::uint8_t>(component));
    }
    return texels;
  }

  ComPtr<ID3D11Texture2D> Texture(DXGI_FORMAT format, UINT bind_flags, const void* texels) {
    D3D11_TEXTURE2D_DESC desc = TextureDesc(kSize, kSize, format);
    desc.BindFlags = bind_flags;
    const D3D11_SUBRESOURCE_DATA data{texels, kSize * 4, 0};
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device_->CreateTexture2D(&desc, texels != nullptr ? &data : nullptr, texture.GetAddressOf()),
              S_OK);
    return texture;
  }

  HRESULT Blt(UINT stream_count = 1) {
    const D3D11_VIDEO_PROCESSOR_STREAM streams[2] = {{TRUE, 0, 0, 0, 0, nullptr, input_view_.Get()},
                                                     {TRUE, 0, 0, 0, 0, nullptr, input_view_.Get()}};
    return video_context_->VideoProcessorBlt(processor_.Get(), output_view_.Get(), 0, stream_count, streams);
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<ID3D11VideoDevice> video_device_;
  ComPtr<ID3D11VideoContext1> video_context_;
  D3D11_VIDEO_PROCESSOR_CONTENT_DESC content_{};
  ComPtr<ID3D11VideoProcessorEnumerator> enumerator_;
  ComPtr<ID3D11VideoProcessor> processor_;
  ComPtr<ID3D11Texture2D> source_;
  ComPtr<ID3D11Texture2D> output_;
  D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC input_desc_{0, D3D11_VPIV_DIMENSION_TEXTURE2D, {{0, 0}}};
  D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC output_desc_{D3D11_VPOV_DIMENSION_TEXTURE2D, {{0}}};
  ComPtr<ID3D11VideoProcessorInputView> input_view_;
  ComPtr<ID3D11VideoProcessorOutputView> output_view_;
};

TEST_F(StandInVideoProcessor, SourceRectangleLandsInDestinationRectangleAndTheRestStays) {
  const RECT source{4, 2, 8, 6};
  const RECT target{2, 2, 6, 6};
  video_context_->VideoProcessorSetStreamSourceRect(processor_.Get(), 0, TRUE, &source);
  video_context_->VideoProcessorSetStreamDestRect(processor_.Get(), 0, TRUE, &target);
  ASSERT_EQ(Blt(), S_OK);
  const std::vector<std::uint8_t> texels = SourceTexels();
  const auto colour = [&](UINT x, UINT y) {
    const std::uint8_t* t = &texels[(y * kSize + x) * 4];
    return std::array<double, 3>{double(t[2]), double(t[1]), double(t[0])};
  };
  const std::vector<std::uint8_t> nv12 = winsim::ReadTexturePixels(output_.Get());
  for (UINT y = 0; y < kSize; ++y) {
    for (UINT x = 0; x < kSize; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      double expected = 0;
      if (inside) {
        // The destination starts two columns left of the source.
        const auto c = colour(x + 2, y);
        expected = std::round(quorv_testing::Bt709StudioCodes(c[0], c[1], c[2])[0]);
      }
      EXPECT_LE(std::abs(nv12[y * kSize + x] - expected), 1.0) << x << "," << y;
    }
  }
  // The chroma block at (2, 2) averages the source's block at (4, 2).
  std::array<double, 3> sum{};
  for (const auto& [x, y] : {std::pair{4u, 2u}, {5u, 2u}, {4u, 3u}, {5u, 3u}}) {
    for (std::size_t i = 0; i < 3; ++i) sum[i] += colour(x, y)[i] / 4;
  }
  const auto codes = quorv_testing::Bt709StudioCodes(sum[0], sum[1], sum[2]);
  const std::size_t pair = kSize * kSize + 1 * kSize + 2;
  EXPECT_LE(std::abs(nv12[pair] - std::round(codes[1])), 1.0);
  EXPECT_LE(std::abs(nv12[pair + 1] - std::round(codes[2])), 1.0);
  EXPECT_EQ(nv12[kSize * kSize], 0) << "chroma outside the destination stays";
}

struct RefusalCase {
  const char* name;
  std::function<HRESULT(StandInVideoProcessor&)> attempt;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class StandInVideoProcessorRefuses : public StandInVideoProcessor,
                                     public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StandInVideoProcessorRefuses, WithInvalidArg) {
  EXPECT_EQ(GetParam().attempt(*this), E_INVALIDARG);
}

INSTANTIATE_TEST_SUITE_P(
    Combinations, StandInVideoProcessorRefuses,
    ::testing::Values(
        RefusalCase{"FullRangeOutput",
                    [](StandInVideoProcessor& world) {
                      world.video_context_->VideoProcessorSetOutputColorSpace1(
                          world.processor_.Get(), DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P709);
                      return world.Blt();
                    }},
        RefusalCase{"YCbCrInput",
                    [](StandInVideoProcessor& world) {
                      world.video_context_->VideoProcessorSetStreamColorSpace1(
                          world.processor_.Get(), 0, DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P601);
                      return world.Blt();
                    }},
        RefusalCase{"Scaling",
                    [](StandInVideoProcessor& world) {
                      const RECT half{0, 0, 4, 4};
                      world.video_context_->VideoProcessorSetStreamDestRect(world.processor_.Get(), 0, TRUE,
                                                                            &half);
                      return world.Blt();
                    }},
        RefusalCase{"TwoStreams", [](StandInVideoProcessor& world) { return world.Blt(2); }},
        RefusalCase{"InterlacedContent",
                    [](StandInVideoProcessor& world) {
                      D3D11_VIDEO_PROCESSOR_CONTENT_DESC content = world.content_;
                      content.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST;
                      ComPtr<ID3D11VideoProcessorEnumerator> enumerator;
                      return world.video_device_->CreateVideoProcessorEnumerator(&content,
                                                                                 enumerator.GetAddressOf());
                    }},
        RefusalCase{"SecondRateConversion",
                    [](StandInVideoProcessor& world) {
                      ComPtr<ID3D11VideoProcessor> processor;
                      return world.video_device_->CreateVideoProcessor(world.enumerator_.Get(), 1,
                                                                       processor.GetAddressOf());
                    }},
        RefusalCase{"Nv12Input",
                    [](StandInVideoProcessor& world) {
                      ComPtr<ID3D11Texture2D> nv12 =
                          world.Texture(DXGI_FORMAT_NV12, D3D11_BIND_RENDER_TARGET, nullptr);
                      ComPtr<ID3D11VideoProcessorInputView> view;
                      return world.video_device_->CreateVideoProcessorInputView(
                          nv12.Get(), world.enumerator_.Get(), &world.input_desc_, view.GetAddressOf());
                    }},
        RefusalCase{"OutputWithoutRenderTarget",
                    [](StandInVideoProcessor& world) {
                      ComPtr<ID3D11Texture2D> nv12 =
                          world.Texture(DXGI_FORMAT_NV12, D3D11_BIND_SHADER_RESOURCE, nullptr);
                      ComPtr<ID3D11VideoProcessorOutputView> view;
                      return world.video_device_->CreateVideoProcessorOutputView(
                          nv12.Get(), world.enumerator_.Get(), &world.output_desc_, view.GetAddressOf());
                    }},
        RefusalCase{"BgraOutput",
                    [](StandInVideoProcessor& world) {
                      ComPtr<ID3D11Texture2D> bgra =
                          world.Texture(DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET, nullptr);
                      ComPtr<ID3D11VideoProcessorOutputView> view;
                      return world.video_device_->CreateVideoProcessorOutputView(
                          bgra.Get(), world.enumerator_.Get(), &world.output_desc_, view.GetAddressOf());
                    }}),
    [](const ::testing::TestParamInfo<RefusalCase>& refusal) { return refusal.param.name; });

}  // namespace
