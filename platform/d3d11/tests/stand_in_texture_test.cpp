#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "d3d11_test_support.h"
#include "platform/d3d11.h"
#include "platform/sim/d3d11_control.h"

namespace {

using Microsoft::WRL::ComPtr;

ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

class StandInTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{});
    device_ = winsim::CreateStandInDevice();
    const D3D11_TEXTURE2D_DESC desc = d3d11_testing::TextureDesc(1920, 1080, DXGI_FORMAT_B8G8R8A8_UNORM);
    ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, texture_.GetAddressOf()), S_OK);
  }
  void TearDown() override {
    texture_.Reset();
    device_.Reset();
    EXPECT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{}) << "a device or texture leaked";
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11Texture2D> texture_;
};

TEST_F(StandInTextureTest, AnswersEveryInterfaceOfItsChain) {
  struct Case {
    const char* name;
    IID iid;
    void* expected;
  };
  ID3D11Texture2D* texture = texture_.Get();
  const Case cases[] = {
      {"IUnknown", __uuidof(IUnknown), static_cast<IUnknown*>(texture)},
      {"ID3D11DeviceChild", __uuidof(ID3D11DeviceChild), static_cast<ID3D11DeviceChild*>(texture)},
      {"ID3D11Resource", __uuidof(ID3D11Resource), static_cast<ID3D11Resource*>(texture)},
      {"ID3D11Texture2D", __uuidof(ID3D11Texture2D), texture},
      {"ID3D11Device is the device's, not the texture's", __uuidof(ID3D11Device), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* answer = nullptr;
    const HRESULT hr = texture->QueryInterface(c.iid, &answer);
    EXPECT_EQ(hr, c.expected != nullptr ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(answer, c.expected);
    if (answer != nullptr) {
      EXPECT_EQ(RefCount(texture), 2u) << "a successful query hands out a reference";
      static_cast<IUnknown*>(answer)->Release();
    }
  }
  EXPECT_EQ(RefCount(texture), 1u);
}

TEST_F(StandInTextureTest, GetDeviceHandsOutAReferenceToItsDevice) {
  const ULONG before = RefCount(device_.Get());
  ComPtr<ID3D11Device> from_texture;
  texture_->GetDevice(from_texture.GetAddressOf());
  EXPECT_EQ(from_texture.Get(), device_.Get());
  EXPECT_EQ(RefCount(device_.Get()), before + 1);

  // Through the base interfaces too: one object, one device.
  ComPtr<ID3D11Resource> resource;
  ASSERT_EQ(texture_.As(&resource), S_OK);
  ComPtr<ID3D11Device> from_resource;
  resource->GetDevice(from_resource.GetAddressOf());
  EXPECT_EQ(from_resource.Get(), device_.Get());
}

TEST_F(StandInTextureTest, KeepsItsDeviceAliveUntilReleased) {
  device_.Reset();
  EXPECT_EQ(winsim::CountLiveD3D11Objects(),
            (winsim::D3D11LiveObjects{.devices = 1, .textures = 1, .adapters = 1}))
      << "the device holds its adapter";

  ComPtr<ID3D11Device> device;
  texture_->GetDevice(device.GetAddressOf());
  ASSERT_TRUE(device);
  EXPECT_EQ(device->GetDeviceRemovedReason(), S_OK);
  device.Reset();

  texture_.Reset();
  EXPECT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{});
}

TEST_F(StandInTextureTest, SharedReferencesFollowComPtrCopiesAndQueries) {
  ComPtr<ID3D11Texture2D> copy = texture_;
  ComPtr<ID3D11Resource> as_resource;
  ASSERT_EQ(copy.As(&as_resource), S_OK);
  ComPtr<IUnknown> as_unknown = as_resource;
  EXPECT_EQ(RefCount(texture_.Get()), 4u);

  copy.Reset();
  as_resource.Reset();
  texture_.Reset();
  EXPECT_EQ(winsim::CountLiveD3D11Objects().textures, 1) << "still held through IUnknown";
  as_unknown.Reset();
  EXPECT_EQ(winsim::CountLiveD3D11Objects().textures, 0);
}

// Every byte differs from its neighbours, so a row or plane out of place shows.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return bytes;
}

// `rows` rows of `row_bytes` bytes taken from `tight`, each followed by `padding` bytes of 0xEE.
std::vector<std::uint8_t> WithPadding(const std::vector<std::uint8_t>& tight, UINT row_bytes, UINT padding) {
  std::vector<std::uint8_t> padded;
  for (std::size_t at = 0; at < tight.size(); at += row_bytes) {
    padded.insert(padded.end(), tight.begin() + static_cast<std::ptrdiff_t>(at),
                  tight.begin() + static_cast<std::ptrdiff_t>(at + row_bytes));
    padded.insert(padded.end(), padding, 0xEE);
  }
  return padded;
}

struct PixelCase {
  const char* name;
  DXGI_FORMAT format;
  UINT width;
  UINT height;
  winsim::TexturePixelLayout layout;
};

void PrintTo(const PixelCase& c, std::ostream* out) {
  *out << c.name;
}

class StandInTexturePixels : public ::testing::TestWithParam<PixelCase> {
 protected:
  void SetUp() override { device_ = winsim::CreateStandInDevice(); }
  void TearDown() override {
    device_.Reset();
    EXPECT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{});
  }

  ComPtr<ID3D11Texture2D> Create(const D3D11_SUBRESOURCE_DATA* initial_data) {
    const PixelCase& c = GetParam();
    const D3D11_TEXTURE2D_DESC desc = d3d11_testing::TextureDesc(c.width, c.height, c.format);
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device_->CreateTexture2D(&desc, initial_data, texture.GetAddressOf()), S_OK);
    return texture;
  }

  ComPtr<ID3D11Device> device_;
};

TEST_P(StandInTexturePixels, StartAsZerosOrTheInitialDataAndKeepWhatIsWritten) {
  const PixelCase& c = GetParam();
  const std::size_t size = std::size_t{c.layout.row_bytes} * c.layout.rows;

  const ComPtr<ID3D11Texture2D> blank = Create(nullptr);
  ASSERT_TRUE(blank);
  EXPECT_EQ(winsim::TexturePixelLayoutOf(blank.Get()), c.layout);
  EXPECT_EQ(winsim::ReadTexturePixels(blank.Get()), std::vector<std::uint8_t>(size));

  // The initial data and later writes come with padded rows, as mapped and system memory rows often are.
  const auto initial = Pattern(size, 1);
  const auto padded_initial = WithPadding(initial, c.layout.row_bytes, 12);
  const D3D11_SUBRESOURCE_DATA data = {padded_initial.data(), c.layout.row_bytes + 12, 0};
  const ComPtr<ID3D11Texture2D> texture = Create(&data);
  ASSERT_TRUE(texture);
  EXPECT_EQ(winsim::ReadTexturePixels(texture.Get()), initial);

  const auto drawn = Pattern(size, 99);
  const auto padded_drawn = WithPadding(drawn, c.layout.row_bytes, 4);
  ASSERT_TRUE(winsim::WriteTexturePixels(texture.Get(), padded_drawn.data(), c.layout.row_bytes + 4));
  EXPECT_EQ(winsim::ReadTexturePixels(texture.Get()), drawn);
  EXPECT_FALSE(winsim::WriteTexturePixels(texture.Get(), drawn.data(), c.layout.row_bytes - 1))
      << "a pitch shorter than a row";
  EXPECT_EQ(winsim::ReadTexturePixels(texture.Get()), drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StandInTexturePixels,
    ::testing::Values(PixelCase{"B8G8R8A8", DXGI_FORMAT_B8G8R8A8_UNORM, 6, 3, {24, 3}},
                      PixelCase{"B8G8R8A8Srgb", DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 1, 1, {4, 1}},
                      PixelCase{"R16G16B16A16Float", DXGI_FORMAT_R16G16B16A16_FLOAT, 5, 2, {40, 2}},
                      // Four luma rows, then two rows of interleaved chroma pairs.
                      PixelCase{"Nv12", DXGI_FORMAT_NV12, 8, 4, {8, 6}},
                      PixelCase{"P010", DXGI_FORMAT_P010, 8, 4, {16, 6}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(StandInTexturePixelAccess, RefusesWhatIsNotAStandInTextureAndInitialDataWithoutRows) {
  EXPECT_EQ(winsim::TexturePixelLayoutOf(nullptr), std::nullopt);
  const std::uint8_t pixel[4] = {};
  EXPECT_FALSE(winsim::WriteTexturePixels(nullptr, pixel, 4));
  EXPECT_TRUE(winsim::ReadTexturePixels(nullptr).empty());

  const auto device = winsim::CreateStandInDevice();
  const D3D11_TEXTURE2D_DESC desc = d3d11_testing::TextureDesc(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
  const std::uint8_t rows[16] = {};
  const D3D11_SUBRESOURCE_DATA short_pitch = {rows, 7, 0};
  const D3D11_SUBRESOURCE_DATA no_memory = {nullptr, 8, 0};
  ComPtr<ID3D11Texture2D> texture;
  EXPECT_EQ(device->CreateTexture2D(&desc, &short_pitch, texture.GetAddressOf()), E_INVALIDARG);
  EXPECT_EQ(device->CreateTexture2D(&desc, &no_memory, texture.GetAddressOf()), E_INVALIDARG);
  EXPECT_FALSE(texture);
}

}  // namespace
