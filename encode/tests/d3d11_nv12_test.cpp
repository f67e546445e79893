// The NV12 converter of the SDR encoders on the stand-in's video processor: the picture against a
// double-precision reference of BT.709 studio range, the calls that set the processor up, the input view
// cache, and the text of every step that fails.

#include <gtest/gtest.h>

#include <platform/d3d11.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "d3d11/nv12_converter.h"
#include "platform/com_object.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"
#include "platform/testing/bt709_studio_reference.h"

namespace quorv::encode {
namespace {

using Microsoft::WRL::ComPtr;

// Both dimensions are even, as the 2x2 chroma blocks of NV12 need.
constexpr UINT kWidth = 8;
constexpr UINT kHeight = 6;
// What a hardware encoder that reads its input texture directly asks for.
constexpr UINT kEncoderBindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_VIDEO_ENCODER;

// Only the size and a 60/1 frame rate are set, and every other field keeps EncoderConfig's
// defaults.
EncoderConfig Config() {
  EncoderConfig config;
  config.width = kWidth;
  config.height = kHeight;
  config.frame_rate_num = 60;
  config.frame_rate_den = 1;
  return config;
}

// A different colour at every pixel, the primaries and both ends of the range among them.
std::vector<std::uint8_t> Texels(UINT width, UINT height) {
  // Bytes are written in B, G, R, A order to match DXGI_FORMAT_B8G8R8A8_UNORM, with alpha always
  // 255. For example, pixel 0 is B 0, G 7, R 255.
  std::vector<std::uint8_t> texels;
  for (UINT i = 0; i < width * height; ++i) {
    for (const UINT component : {(i * 53) % 256, (i * 101 + 7) % 256, (i * 29 + 255) % 256, 255u})
      texels.push_back(static_cast<std::uint8_t>(component));
  }
  return texels;
}

class Nv12Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = winsim::CreateStandInDevice();
    ASSERT_TRUE(device_);
  }
  // Clearing scripts and recording here means a test that stops early leaves nothing armed for the
  // next one.
  void TearDown() override {
    winsim::ClearCallScripts();
    winsim::StopRecordingCalls();
  }

  // Builds each texture from Texels, so the test can recompute every pixel's colour from the same
  // function instead of reading it back.
  ComPtr<ID3D11Texture2D> Source(UINT width, UINT height) {
    const std::vector<std::uint8_t> texels = Texels(width, height);
    const D3D11_TEXTURE2D_DESC desc{width,
                                    height,
                                    1,
                                    1,
                                    DXGI_FORMAT_B8G8R8A8_UNORM,
                                    {1, 0},
                                    D3D11_USAGE_DEFAULT,
                                    D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                                    0,
                                    0};
    // Four bytes a texel make the row pitch width * 4.
    const D3D11_SUBRESOURCE_DATA data{texels.data(), width * 4, 0};
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device_->CreateTexture2D(&desc, &data, texture.GetAddressOf()), S_OK);
    return texture;
  }

  ComPtr<ID3D11Device> device_;
};

struct SourceSize {
  const char* name;
  UINT width, height;
};

// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo(const SourceSize& size, std::ostream* out) {
  *out << size.name;
}

class Nv12Picture : public Nv12Conversion, public ::testing::WithParamInterface<SourceSize> {};

// A larger capture is read from its top left corner, the source rectangle the converter configures.
TEST_P(Nv12Picture, MatchesBt709StudioRangeWithinOneCode) {
  const SourceSize size = GetParam();
  auto converter = Nv12Converter::create(device_.Get(), Config(), kEncoderBindFlags);
  ASSERT_TRUE(converter) << converter.error().chain();
  ComPtr<ID3D11Texture2D> source = Source(size.width, size.height);
  auto output = (*converter)->convert(source.Get());
  ASSERT_TRUE(output) << output.error().chain();

  const std::vector<std::uint8_t> texels = Texels(size.width, size.height);
  // t[2], t[1] and t[0] are R, G and B in the BGRA byte order. The row stride is the source's
  // width, so for the 12x10 source only the top-left 8x6 is compared.
  const auto colour = [&](UINT x, UINT y) {
    const std::uint8_t* t = &texels[(y * size.width + x) * 4];
    return std::array<double, 3>{double(t[2]), double(t[1]), double(t[0])};
  };
  // The output comes back tightly packed: 48 luma bytes, then 3 rows of 8 interleaved Cb and Cr
  // bytes, 72 bytes in all, which the size check enforces.
  const std::vector<std::uint8_t> nv12 = winsim::ReadTexturePixels(*output);
  ASSERT_EQ(nv12.size(), std::size_t{kWidth} * kHeight * 3 / 2);
  // The video processor's arithmetic belongs to the driver, so any code within one of the
  // double-precision reference passes.
  const auto expect_code = [](std::uint8_t got, double reference, const std::string& where) {
    EXPECT_LE(std::abs(got - reference), 1.0) << where << ": reference " << reference;
  };
  for (UINT y = 0; y < kHeight; ++y) {
    for (UINT x = 0; x < kWidth; ++x) {
      const auto c = colour(x, y);
      expect_code(nv12[y * kWidth + x], quorv_testing::Bt709StudioCodes(c[0], c[1], c[2])[0],
                  "luma " + std::to_string(x) + "," + std::to_string(y));
    }
  }
  for (UINT y = 0; y < kHeight / 2; ++y) {
    for (UINT x = 0; x < kWidth / 2; ++x) {
      std::array<double, 3> mean{};
      // i = 0..3 walks the 2x2 block with x offset i % 2 and y offset i / 2, so i = 3 is (2x+1,
      // 2y+1). All four pixels are averaged, unlike the P010 shader's vertical pair.
      for (UINT i = 0; i < 4; ++i) {
        const auto c = colour(2 * x + i % 2, 2 * y + i / 2);
        for (std::size_t k = 0; k < 3; ++k) mean[k] += c[k] / 4;
      }
      const auto codes = quorv_testing::Bt709StudioCodes(mean[0], mean[1], mean[2]);
      // Chroma row y starts after the kWidth * kHeight luma bytes, and within it byte 2x is Cb and
      // 2x+1 is Cr.
      const std::size_t pair = std::size_t{kWidth} * kHeight + y * kWidth + 2 * x;
      const std::string where = std::to_string(x) + "," + std::to_string(y);
      expect_code(nv12[pair], codes[1], "Cb " + where);
      expect_code(nv12[pair + 1], codes[2], "Cr " + where);
    }
  }
}

// The name generator turns each instance into
// Sources/Nv12Picture.MatchesBt709StudioRangeWithinOneCode/SameSize or .../Larger.
INSTANTIATE_TEST_SUITE_P(Sources, Nv12Picture,
                         ::testing::Values(SourceSize{"SameSize", kWidth, kHeight},
                                           SourceSize{"Larger", 12, 10}),
                         [](const ::testing::TestParamInfo<SourceSize>& size) { return size.param.name; });

TEST_F(Nv12Conversion, CreateSetsUpTheProcessorAndAnOutputWithTheBackendsBindFlags) {
  EncoderConfig config = Config();
  // The config has a 0/0 frame rate, yet the enumerator is expected to see rate=1/1.
  config.frame_rate_num = 0;
  config.frame_rate_den = 0;
  winsim::StartRecordingCalls();
  auto converter = Nv12Converter::create(device_.Get(), config, kEncoderBindFlags);
  ASSERT_TRUE(converter) << converter.error().chain();
  std::vector<std::string> calls;
  // Only operations whose names contain "Video" are compared, so other device calls can change
  // without breaking the list, while the order of the video calls is part of the check.
  for (const winsim::RecordedCall& call : winsim::RecordedCalls()) {
    if (call.operation.find("Video") != std::string::npos)
      calls.push_back(call.operation + " " + call.detail);
  }
  const std::vector<std::string> expected = {
      "ID3D11VideoDevice::CreateVideoProcessorEnumerator input=8x6 output=8x6 rate=1/1",
      "ID3D11VideoDevice::CreateVideoProcessor ",
      "ID3D11VideoDevice::CreateVideoProcessorOutputView ",
      "ID3D11VideoContext::VideoProcessorSetStreamSourceRect stream=0 enable=1 rect=0,0,8,6",
      "ID3D11VideoContext::VideoProcessorSetStreamDestRect stream=0 enable=1 rect=0,0,8,6",
      "ID3D11VideoContext1::VideoProcessorSetStreamColorSpace1 stream=0 color_space=0",
      "ID3D11VideoContext1::VideoProcessorSetOutputColorSpace1 color_space=8",
      "ID3D11VideoContext::VideoProcessorSetStreamAutoProcessingMode stream=0 enable=0"};
  EXPECT_EQ(calls, expected);

  ComPtr<ID3D11Texture2D> source = Source(kWidth, kHeight);
  auto output = (*converter)->convert(source.Get());
  ASSERT_TRUE(output) << output.error().chain();
  // The NV12 output carries exactly the bind flags the backend asked for, with no CPU access or
  // misc flags.
  D3D11_TEXTURE2D_DESC desc{};
  (*output)->GetDesc(&desc);
  EXPECT_EQ(desc.Format, DXGI_FORMAT_NV12);
  EXPECT_EQ(desc.BindFlags, kEncoderBindFlags);
  EXPECT_EQ(desc.Width, kWidth);
  EXPECT_EQ(desc.Height, kHeight);
  EXPECT_EQ(desc.MipLevels, 1u);
  EXPECT_EQ(desc.Usage, D3D11_USAGE_DEFAULT);
  EXPECT_EQ(desc.CPUAccessFlags | desc.MiscFlags, 0u);
  auto again = (*converter)->convert(source.Get());
  ASSERT_TRUE(again) << again.error().chain();
  EXPECT_EQ(*again, *output) << "every frame goes to the same texture";
}

TEST_F(Nv12Conversion, InputViewCacheKeepsEightSourcesAndReplacesTheOldestSlotFirst) {
  auto converter = Nv12Converter::create(device_.Get(), Config(), kEncoderBindFlags);
  ASSERT_TRUE(converter) << converter.error().chain();
  std::vector<ComPtr<ID3D11Texture2D>> sources;
  for (int i = 0; i < 9; ++i) sources.push_back(Source(kWidth, kHeight));
  // Recording starts once here, so each count below is the running total since this point.
  winsim::StartRecordingCalls();
  const auto convert = [&](std::size_t index) {
    auto output = (*converter)->convert(sources[index].Get());
    EXPECT_TRUE(output) << output.error().chain();
    return winsim::RecordedCalls("ID3D11VideoDevice::CreateVideoProcessorInputView").size();
  };
  // Each new source makes one more input view, so after source i the total is i + 1, and the ninth
  // source wraps the cursor back to slot 0.
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(convert(i), i + 1) << "source " << i;
  // The ninth took slot 0 from the first; the first comes back into slot 1, evicting the second.
  EXPECT_EQ(convert(8), 9u);
  EXPECT_EQ(convert(0), 10u);
  // The slots hold 8, 0, 2, ..., 7, so none of these conversions makes a view.
  for (std::size_t i = 2; i < 9; ++i) EXPECT_EQ(convert(i), 10u) << "source " << i << " stays cached";
  // Source 1 was evicted, so it makes the eleventh view, in slot 2.
  EXPECT_EQ(convert(1), 11u);
}

// A device whose driver has no video side, as a device on a display-only or software adapter: every call
// goes to a stand-in device, but it answers no ID3D11VideoDevice.
class DeviceWithoutVideo final : public com::RuntimeClass<ID3D11Device> {
 public:
  // Each overridden method forwards to the wrapped device. QueryInterface comes from
  // com::RuntimeClass, which the test below expects to answer E_NOINTERFACE for ID3D11VideoDevice.
  explicit DeviceWithoutVideo(ComPtr<ID3D11Device> device) : device_(std::move(device)) {}

  HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                       ID3D11Buffer** buffer) override {
    return device_->CreateBuffer(desc, data, buffer);
  }
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                          ID3D11Texture2D** texture) override {
    return device_->CreateTexture2D(desc, data, texture);
  }
  HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                   ID3D11ShaderResourceView** view) override {
    return device_->CreateShaderResourceView(resource, desc, view);
  }
  HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                 ID3D11RenderTargetView** view) override {
    return device_->CreateRenderTargetView(resource, desc, view);
  }
  HRESULT CreateVertexShader(const void* code, SIZE_T length, ID3D11ClassLinkage* linkage,
                             ID3D11VertexShader** shader) override {
    return device_->CreateVertexShader(code, length, linkage, shader);
  }
  HRESULT CreatePixelShader(const void* code, SIZE_T length, ID3D11ClassLinkage* linkage,
                            ID3D11PixelShader** shader) override {
    return device_->CreatePixelShader(code, length, linkage, shader);
  }
  HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler) override {
    return device_->CreateSamplerState(desc, sampler);
  }
  HRESULT GetDeviceRemovedReason() override { return device_->GetDeviceRemovedReason(); }
  void GetImmediateContext(ID3D11DeviceContext** context) override { device_->GetImmediateContext(context); }

 private:
  // Holds a reference to the wrapped device for as long as the wrapper lives.
  const ComPtr<ID3D11Device> device_;
};

TEST_F(Nv12Conversion, DeviceWithoutVideoSideFailsTheFirstStep) {
  ComPtr<ID3D11Device> device = com::Make<DeviceWithoutVideo>(device_);
  auto converter = Nv12Converter::create(device.Get(), Config(), kEncoderBindFlags);
  ASSERT_FALSE(converter);
  // message() names only the step, and the error keeps the HRESULT as a code, so a caller can tell
  // a device with no video side from other failures.
  EXPECT_EQ(converter.error().message(), "get D3D11 video device failed");
  EXPECT_TRUE(converter.error().has_code({CodeKind::HResult, static_cast<std::uint32_t>(E_NOINTERFACE)}))
      << converter.error().chain();
}

// name titles the test instance, operation is the call to script, in_convert says the call happens
// in convert, and step is the message that precedes " failed".
struct FailingStep {
  const char* name;
  const char* operation;
  bool in_convert;
  const char* step;
};

void PrintTo(const FailingStep& c, std::ostream* out) {
  *out << c.name;
}

class Nv12FailingStep : public Nv12Conversion, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(Nv12FailingStep, NamesTheStepAndTheSystemsReason) {
  const FailingStep& c = GetParam();
  constexpr HRESULT kFailure = E_OUTOFMEMORY;
  // The source is made before the failure is scripted, so its own CreateTexture2D is not the call
  // that fails in the OutputTexture case.
  ComPtr<ID3D11Texture2D> source = Source(kWidth, kHeight);
  std::unique_ptr<Nv12Converter> converter;
  // For a convert-time step the converter is built before anything is scripted, so creation goes
  // through.
  if (c.in_convert) {
    auto created = Nv12Converter::create(device_.Get(), Config(), kEncoderBindFlags);
    ASSERT_TRUE(created) << created.error().chain();
    converter = std::move(*created);
  }
  // E_OUTOFMEMORY has to come through to the error unchanged as its HRESULT code.
  winsim::FailCall(c.operation, static_cast<std::uint32_t>(kFailure));
  const Error error = c.in_convert
                          ? (*converter).convert(source.Get()).error()
                          : Nv12Converter::create(device_.Get(), Config(), kEncoderBindFlags).error();
  // message() is the step alone, and chain() carries on after ": " with the system's reason.
  EXPECT_EQ(error.message(), std::string(c.step) + " failed");
  EXPECT_TRUE(error.has_code({CodeKind::HResult, static_cast<std::uint32_t>(kFailure)})) << error.chain();
  EXPECT_TRUE(error.chain().starts_with(std::string(c.step) + " failed: ")) << error.chain();
}

// The steps that make an object, each of which can also succeed without one.
const FailingStep kCreatingSteps[] = {
    {"Enumerator", "ID3D11VideoDevice::CreateVideoProcessorEnumerator", false,
     "create video processor enumerator"},
    {"Processor", "ID3D11VideoDevice::CreateVideoProcessor", false, "create video processor"},
    {"OutputTexture", "ID3D11Device::CreateTexture2D", false, "CreateTexture2D(DXGI_FORMAT(103))"},
    {"OutputView", "ID3D11VideoDevice::CreateVideoProcessorOutputView", false,
     "create video processor output view"},
    {"InputView", "ID3D11VideoDevice::CreateVideoProcessorInputView", true,
     "create video processor input view"},
};

std::string StepName(const ::testing::TestParamInfo<FailingStep>& step) {
  return step.param.name;
}

// Blt hands out no object, so it joins only this suite and not the without-object suite below.
INSTANTIATE_TEST_SUITE_P(Steps, Nv12FailingStep,
                         ::testing::Values(kCreatingSteps[0], kCreatingSteps[1], kCreatingSteps[2],
                                           kCreatingSteps[3], kCreatingSteps[4],
                                           FailingStep{"Blt", "ID3D11VideoContext::VideoProcessorBlt", true,
                                                       "VideoProcessorBlt"}),
                         StepName);

class Nv12StepWithoutObject : public Nv12Conversion, public ::testing::WithParamInterface<FailingStep> {};

// A driver that answers success and hands out nothing is caught at the step, not at a later call through
// the missing object.
TEST_P(Nv12StepWithoutObject, SaysTheStepReturnedNoObject) {
  const FailingStep& c = GetParam();
  ComPtr<ID3D11Texture2D> source = Source(kWidth, kHeight);
  std::unique_ptr<Nv12Converter> converter;
  if (c.in_convert) {
    auto created = Nv12Converter::create(device_.Get(), Config(), kEncoderBindFlags);
    ASSERT_TRUE(created) << created.error().chain();
    converter = std::move(*created);
  }
  // The call reports success with a null object, so only a pointer check in the converter can
  // catch it.
  winsim::SucceedWithoutObject(c.operation);
  const Error error = c.in_convert
                          ? (*converter).convert(source.Get()).error()
                          : Nv12Converter::create(device_.Get(), Config(), kEncoderBindFlags).error();
  // The chain is this one line, because no system code follows a call that reported success.
  EXPECT_EQ(error.chain(), std::string(c.step) + " returned no object");
}

// ValuesIn takes the whole array, the five steps that create an object.
INSTANTIATE_TEST_SUITE_P(Steps, Nv12StepWithoutObject, ::testing::ValuesIn(kCreatingSteps), StepName);

// A missing source is refused where the converter would first use it, and takes no slot of the view
// cache: an empty slot holds no texture either, yet it is no view of one.
TEST_F(Nv12Conversion, AMissingSourceIsRefusedAtItsCastAndMatchesNoEmptySlotOfTheViewCache) {
  auto converter = Nv12Converter::create(device_.Get(), Config(), kEncoderBindFlags);
  ASSERT_TRUE(converter) << converter.error().chain();
  winsim::StartRecordingCalls();
  // A null source fails at the cast with E_POINTER and never reaches the blit.
  const auto missing = (*converter)->convert(nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "cast BGRA texture failed");
  EXPECT_TRUE(missing.error().has_code({CodeKind::HResult, static_cast<std::uint32_t>(E_POINTER)}))
      << missing.error().chain();
  EXPECT_TRUE(winsim::RecordedCalls("ID3D11VideoContext::VideoProcessorBlt").empty());
  // The cache is as empty as before: a source converts into the first slot and stays cached.
  ComPtr<ID3D11Texture2D> source = Source(kWidth, kHeight);
  ASSERT_TRUE((*converter)->convert(source.Get()));
  // The second conversion of the same source is a hit, so there is one input view in all since
  // recording started, made by the first conversion.
  ASSERT_TRUE((*converter)->convert(source.Get()));
  EXPECT_EQ(winsim::RecordedCalls("ID3D11VideoDevice::CreateVideoProcessorInputView").size(), 1u);
}

}  // namespace
}  // namespace quorv::encode
