// The video processor converting a B8G8R8A8 texture to NV12 with BT.709 studio range, set up as the SDR
// encoders set it up. Solid pictures, so that any chroma filter a real processor uses gives the same codes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "d3d11_test_support.h"
#include "platform/d3d11.h"
#include "platform/testing/bt709_studio_reference.h"

namespace {

using namespace d3d11_testing;
using quorv_testing::Rgb8;

constexpr UINT kWidth = 16;
constexpr UINT kHeight = 8;

struct ColourCase {
  const char* name;
  Rgb8 colour;
};

void PrintTo(const ColourCase& c, std::ostream* out) {
  *out << c.name;
}

class VideoProcessor : public ::testing::TestWithParam<ColourCase> {
 protected:
  void SetUp() override {
    device_ = CreateHardwareDevice();
    if (!device_ || FAILED(device_.As(&video_device_))) GTEST_SKIP() << kNeedsDevice;
    device_->GetImmediateContext(context_.GetAddressOf());
    ASSERT_EQ(context_.As(&video_context_), S_OK);
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{};
    content.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
    content.InputFrameRate = {60, 1};
    content.InputWidth = kWidth;
    content.InputHeight = kHeight;
    content.OutputFrameRate = {60, 1};
    content.OutputWidth = kWidth;
    content.OutputHeight = kHeight;
    content.Usage = D3D11_VIDEO_USAGE_PLAYBACK_NORMAL;
    ASSERT_EQ(video_device_->CreateVideoProcessorEnumerator(&content, enumerator_.GetAddressOf()), S_OK);
    ASSERT_EQ(video_device_->CreateVideoProcessor(enumerator_.Get(), 0, processor_.GetAddressOf()), S_OK);
  }

  ComPtr<ID3D11Texture2D> Picture(const Rgb8& colour) {
    std::vector<std::uint8_t> texels;
    for (UINT i = 0; i < kWidth * kHeight; ++i) {
      for (const int component : {colour.b, colour.g, colour.r, 255})
        texels.push_back(static_cast<std::uint8_t>(component));
    }
    D3D11_TEXTURE2D_DESC desc = TextureDesc(kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM);
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    const D3D11_SUBRESOURCE_DATA data{texels.data(), kWidth * 4, 0};
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device_->CreateTexture2D(&desc, &data, texture.GetAddressOf()), S_OK);
    return texture;
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<ID3D11VideoDevice> video_device_;
  ComPtr<ID3D11VideoContext1> video_context_;
  ComPtr<ID3D11VideoProcessorEnumerator> enumerator_;
  ComPtr<ID3D11VideoProcessor> processor_;
};

TEST_P(VideoProcessor, BltWritesBt709StudioRangeNv12) {
  const Rgb8 colour = GetParam().colour;
  ComPtr<ID3D11Texture2D> source = Picture(colour);
  ASSERT_TRUE(source);
  D3D11_TEXTURE2D_DESC desc = TextureDesc(kWidth, kHeight, DXGI_FORMAT_NV12);
  desc.BindFlags = D3D11_BIND_RENDER_TARGET;
  ComPtr<ID3D11Texture2D> output;
  ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, output.GetAddressOf()), S_OK);

  D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC input_desc{};
  input_desc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
  ComPtr<ID3D11VideoProcessorInputView> input_view;
  ASSERT_EQ(video_device_->CreateVideoProcessorInputView(source.Get(), enumerator_.Get(), &input_desc,
                                                         input_view.GetAddressOf()),
            S_OK);
  D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC output_desc{};
  output_desc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
  ComPtr<ID3D11VideoProcessorOutputView> output_view;
  ASSERT_EQ(video_device_->CreateVideoProcessorOutputView(output.Get(), enumerator_.Get(), &output_desc,
                                                          output_view.GetAddressOf()),
            S_OK);

  const RECT whole{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
  video_context_->VideoProcessorSetStreamSourceRect(processor_.Get(), 0, TRUE, &whole);
  video_context_->VideoProcessorSetStreamDestRect(processor_.Get(), 0, TRUE, &whole);
  video_context_->VideoProcessorSetStreamColorSpace1(processor_.Get(), 0,
                                                     DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
  video_context_->VideoProcessorSetOutputColorSpace1(processor_.Get(),
                                                     DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709);
  video_context_->VideoProcessorSetStreamAutoProcessingMode(processor_.Get(), 0, FALSE);
  D3D11_VIDEO_PROCESSOR_STREAM stream{};
  stream.Enable = TRUE;
  stream.pInputSurface = input_view.Get();
  ASSERT_EQ(video_context_->VideoProcessorBlt(processor_.Get(), output_view.Get(), 0, 1, &stream), S_OK);

  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ComPtr<ID3D11Texture2D> staging;
  ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()), S_OK);
  context_->CopyResource(staging.Get(), output.Get());
  const std::vector<std::uint8_t> nv12 = ReadBack(context_.Get(), staging.Get(), kWidth, kHeight * 3 / 2);
  ASSERT_EQ(nv12.size(), std::size_t{kWidth} * kHeight * 3 / 2);
  const auto codes = quorv_testing::Bt709StudioCodes(colour.r, colour.g, colour.b);
  for (std::size_t i = 0; i < nv12.size(); ++i) {
    const double expected = i < std::size_t{kWidth} * kHeight ? codes[0] : codes[1 + i % 2];
    ASSERT_LE(std::abs(nv12[i] - std::round(expected)), 1.0) << "byte " << i << ", reference " << expected;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Colours, VideoProcessor,
    ::testing::Values(ColourCase{"Black", {0, 0, 0}}, ColourCase{"White", {255, 255, 255}},
                      ColourCase{"Red", {255, 0, 0}}, ColourCase{"Green", {0, 255, 0}},
                      ColourCase{"Blue", {0, 0, 255}}, ColourCase{"Grey", {128, 128, 128}},
                      ColourCase{"Orange", {230, 120, 20}}),
    [](const ::testing::TestParamInfo<ColourCase>& colour) { return colour.param.name; });

}  // namespace
