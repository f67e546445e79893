#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "d3d11_test_support.h"
#include "platform/d3d11.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"

namespace {

using Microsoft::WRL::ComPtr;

class StandInDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{});
    device_ = winsim::CreateStandInDevice();
  }
  void TearDown() override {
    // The device is released before counting because the fixture's own reference would otherwise
    // count as a leak.
    device_.Reset();
    EXPECT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{}) << "a device or texture leaked";
  }

  ComPtr<ID3D11Device> device_;
};

TEST_F(StandInDeviceTest, AnswersQueriesForItsOwnInterfacesOnly) {
  EXPECT_EQ(winsim::CountLiveD3D11Objects().devices, 1);
  ComPtr<IUnknown> unknown;
  // Going to IUnknown and back must give the same pointer, as COM identity requires.
  EXPECT_EQ(device_.As(&unknown), S_OK);
  ComPtr<ID3D11Device> again;
  EXPECT_EQ(unknown.As(&again), S_OK);
  EXPECT_EQ(again.Get(), device_.Get());

  ComPtr<ID3D11Texture2D> texture;
  // A device is not a texture, so the query fails and leaves the output empty.
  EXPECT_EQ(device_.As(&texture), E_NOINTERFACE);
  EXPECT_FALSE(texture);
}

TEST_F(StandInDeviceTest, CreatesTexturesThatReportTheirDescription) {
  struct Case {
    const char* name;
    D3D11_TEXTURE2D_DESC requested;
    UINT reported_mip_levels;
  };
  D3D11_TEXTURE2D_DESC full_chain = d3d11_testing::TextureDesc(1920, 1080, DXGI_FORMAT_B8G8R8A8_UNORM);
  // MipLevels 0 asks for the full chain, sized by the larger side: 1920, 960, 480, 240, 120, 60,
  // 30, 15, 7, 3, 1 is 11 levels, the count the case expects back.
  full_chain.MipLevels = 0;
  D3D11_TEXTURE2D_DESC shared = d3d11_testing::TextureDesc(2560, 1440, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
  shared.BindFlags = 0x28;  // render target and shader resource
  shared.MiscFlags = 0x2;   // shared
  const Case cases[] = {
      {"capture texture", d3d11_testing::TextureDesc(1920, 1080, DXGI_FORMAT_B8G8R8A8_UNORM), 1},
      {"flags are kept", shared, 1},
      {"HDR texture", d3d11_testing::TextureDesc(3840, 2160, DXGI_FORMAT_R16G16B16A16_FLOAT), 1},
      {"NV12 encoder input", d3d11_testing::TextureDesc(1280, 720, DXGI_FORMAT_NV12), 1},
      {"P010 encoder input", d3d11_testing::TextureDesc(1280, 720, DXGI_FORMAT_P010), 1},
      {"MipLevels 0 asks for the whole chain down to 1x1", full_chain, 11},
      {"largest size", d3d11_testing::TextureDesc(16384, 16384, DXGI_FORMAT_B8G8R8A8_UNORM), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(device_->CreateTexture2D(&c.requested, nullptr, texture.GetAddressOf()), S_OK);
    ASSERT_TRUE(texture);
    D3D11_TEXTURE2D_DESC reported{};
    texture->GetDesc(&reported);
    // The expected description is the request with only MipLevels replaced, so every other field,
    // flags included, must come back unchanged.
    D3D11_TEXTURE2D_DESC expected = c.requested;
    expected.MipLevels = c.reported_mip_levels;
    EXPECT_EQ(std::memcmp(&reported, &expected, sizeof expected), 0);
  }
}

// Each bad description is tried with an output, which must come back null, and without one, the
// validation-only call that answers S_FALSE for a valid description.
TEST_F(StandInDeviceTest, RejectsInvalidDescriptionsWithoutCreatingAnything) {
  struct Case {
    const char* name;
    D3D11_TEXTURE2D_DESC desc;
  };
  // Copies a valid description and applies one change, so each case differs from a valid one in a
  // single field.
  auto with = [](D3D11_TEXTURE2D_DESC desc, auto change) {
    change(desc);
    return desc;
  };
  const D3D11_TEXTURE2D_DESC valid = d3d11_testing::TextureDesc(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM);
  // 16385 is one past the 16384 accepted as the largest size above; NV12 and P010 need even sides;
  // a 64 by 64 chain has only 7 levels (64 down to 1), so 8 is too many; immutable usage needs
  // initial content, which these calls never give.
  const Case cases[] = {
      {"zero width", d3d11_testing::TextureDesc(0, 64, DXGI_FORMAT_B8G8R8A8_UNORM)},
      {"zero height", d3d11_testing::TextureDesc(64, 0, DXGI_FORMAT_B8G8R8A8_UNORM)},
      {"too wide", d3d11_testing::TextureDesc(16385, 64, DXGI_FORMAT_B8G8R8A8_UNORM)},
      {"too tall", d3d11_testing::TextureDesc(64, 16385, DXGI_FORMAT_B8G8R8A8_UNORM)},
      {"unknown format", d3d11_testing::TextureDesc(64, 64, DXGI_FORMAT_UNKNOWN)},
      {"NV12 with odd width", d3d11_testing::TextureDesc(63, 64, DXGI_FORMAT_NV12)},
      {"P010 with odd height", d3d11_testing::TextureDesc(64, 63, DXGI_FORMAT_P010)},
      {"no array slice", with(valid, [](auto& d) { d.ArraySize = 0; })},
      {"no sample", with(valid, [](auto& d) { d.SampleDesc.Count = 0; })},
      {"more mips than the chain has", with(valid, [](auto& d) { d.MipLevels = 8; })},
      {"immutable without content", with(valid, [](auto& d) { d.Usage = D3D11_USAGE_IMMUTABLE; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null sentinel, so the check proves that a refused call writes null.
    ID3D11Texture2D* texture = reinterpret_cast<ID3D11Texture2D*>(0x1);
    EXPECT_EQ(device_->CreateTexture2D(&c.desc, nullptr, &texture), E_INVALIDARG);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(device_->CreateTexture2D(&c.desc, nullptr, nullptr), E_INVALIDARG);
  }
  EXPECT_EQ(device_->CreateTexture2D(nullptr, nullptr, nullptr), E_INVALIDARG);
  // None of the refused calls made a texture.
  EXPECT_EQ(winsim::CountLiveD3D11Objects().textures, 0);
}

TEST_F(StandInDeviceTest, ValidatesOnlyWhenNoOutputIsGiven) {
  const D3D11_TEXTURE2D_DESC desc = d3d11_testing::TextureDesc(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM);
  // With no output the call only validates: S_FALSE and no texture.
  EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(winsim::CountLiveD3D11Objects().textures, 0);

  D3D11_TEXTURE2D_DESC immutable = desc;
  immutable.Usage = D3D11_USAGE_IMMUTABLE;
  const std::uint32_t pixels[64 * 64] = {};
  // Row pitch is 64 * 4 bytes for 64 four-byte pixels; giving content lets the immutable
  // description pass the check it failed above.
  const D3D11_SUBRESOURCE_DATA content = {pixels, 64 * 4, 0};
  EXPECT_EQ(device_->CreateTexture2D(&immutable, &content, nullptr), S_FALSE);
}

TEST_F(StandInDeviceTest, RemovedDeviceReportsItsReasonAndCreatesNothing) {
  EXPECT_EQ(device_->GetDeviceRemovedReason(), S_OK);
  const D3D11_TEXTURE2D_DESC desc = d3d11_testing::TextureDesc(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM);
  ComPtr<ID3D11Texture2D> before;
  ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, before.GetAddressOf()), S_OK);

  ASSERT_TRUE(winsim::RemoveDevice(device_.Get(), DXGI_ERROR_DEVICE_HUNG));

  EXPECT_EQ(device_->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_HUNG);
  ComPtr<ID3D11Texture2D> after;
  // Creation reports DXGI_ERROR_DEVICE_REMOVED while GetDeviceRemovedReason keeps the specific
  // reason given.
  EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, after.GetAddressOf()), DXGI_ERROR_DEVICE_REMOVED);
  EXPECT_FALSE(after);
  D3D11_TEXTURE2D_DESC still_readable{};
  // A texture made before removal still answers GetDesc.
  before->GetDesc(&still_readable);
  EXPECT_EQ(still_readable.Width, 64u);
}

TEST_F(StandInDeviceTest, AScriptedFailureHitsTheChosenCallOfTheChosenDeviceOnly) {
  const ComPtr<ID3D11Device> other = winsim::CreateStandInDevice();
  // nth = 2 picks the second CreateTexture2D call on device_. Calls on other are not counted, so
  // the call on other and device_'s first call succeed, and only device_'s next call fails, once.
  winsim::FailCall("ID3D11Device::CreateTexture2D", static_cast<std::uint32_t>(E_OUTOFMEMORY),
                   {.target = winsim::TargetOf(device_.Get()), .nth = 2});
  const D3D11_TEXTURE2D_DESC desc = d3d11_testing::TextureDesc(16, 16, DXGI_FORMAT_NV12);
  ComPtr<ID3D11Texture2D> texture;
  EXPECT_EQ(other->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf()), S_OK);
  // ReleaseAndGetAddressOf dropped the texture from the call before, so after this failure texture
  // is empty.
  EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf()), E_OUTOFMEMORY);
  EXPECT_FALSE(texture) << "a failed creation hands out nothing";
  EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf()), S_OK);
}

TEST_F(StandInDeviceTest, ACreationScriptedToSucceedWithoutAnObjectAnswersSuccessAndHandsOutNothing) {
  // The targeted creation answers S_OK but hands out no object, and none is counted as live.
  winsim::SucceedWithoutObject("ID3D11Device::CreateTexture2D", {.target = winsim::TargetOf(device_.Get())});
  const D3D11_TEXTURE2D_DESC desc = d3d11_testing::TextureDesc(16, 16, DXGI_FORMAT_NV12);
  ComPtr<ID3D11Texture2D> texture;
  EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(texture);
  EXPECT_EQ(winsim::CountLiveD3D11Objects().textures, 0);
  EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(texture) << "only the scripted call goes without its object";
}

TEST_F(StandInDeviceTest, RemovingSomethingThatIsNotAStandInDeviceFails) {
  EXPECT_FALSE(winsim::RemoveDevice(nullptr, DXGI_ERROR_DEVICE_REMOVED));
}

}  // namespace
