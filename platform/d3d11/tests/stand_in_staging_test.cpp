#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "d3d11_test_support.h"
#include "platform/d3d11.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"

namespace {

using Microsoft::WRL::ComPtr;

class StandInStagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = winsim::CreateStandInDevice();
    device_->GetImmediateContext(context_.GetAddressOf());
    source_ = Create(d3d11_testing::TextureDesc(100, 20, DXGI_FORMAT_B8G8R8A8_UNORM));
    D3D11_TEXTURE2D_DESC staging = d3d11_testing::TextureDesc(100, 20, DXGI_FORMAT_B8G8R8A8_UNORM);
    staging.Usage = D3D11_USAGE_STAGING;
    staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    staging_ = Create(staging);
    const std::vector<std::uint8_t> white(100 * 4 * 20, 0xff);
    ASSERT_TRUE(winsim::WriteTexturePixels(source_.Get(), white.data(), 100 * 4));
  }
  void TearDown() override {
    winsim::ClearCallScripts();
    staging_.Reset();
    source_.Reset();
    context_.Reset();
    device_.Reset();
    EXPECT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{});
  }

  ComPtr<ID3D11Texture2D> Create(const D3D11_TEXTURE2D_DESC& desc) {
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()), S_OK);
    return texture;
  }
  bool StagingIsWhite() {
    const auto pixels = winsim::ReadTexturePixels(staging_.Get());
    return !pixels.empty() && pixels.front() == 0xff && pixels.back() == 0xff;
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<ID3D11Texture2D> source_;
  ComPtr<ID3D11Texture2D> staging_;
};

TEST_F(StandInStagingTest, MappedRowsLieAtAPitchAlignedTo256Bytes) {
  context_->CopyResource(staging_.Get(), source_.Get());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  EXPECT_EQ(mapped.RowPitch, 512u);
  EXPECT_EQ(mapped.DepthPitch, 512u * 20);
  const auto* rows = static_cast<const std::uint8_t*>(mapped.pData);
  EXPECT_EQ(rows[19 * 512 + 399], 0xff) << "the last byte of the last row";
  EXPECT_EQ(rows[19 * 512 + 400], 0) << "the padding after it";
  context_->Unmap(staging_.Get(), 0);
}

TEST_F(StandInStagingTest, ScriptsAndARemovedDeviceStopMapsAndCopies) {
  winsim::FailCall("ID3D11DeviceContext::Map", static_cast<std::uint32_t>(E_OUTOFMEMORY),
                   {.target = winsim::TargetOf(staging_.Get())});
  D3D11_MAPPED_SUBRESOURCE mapped{};
  EXPECT_EQ(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped), E_OUTOFMEMORY);
  winsim::FailCall("ID3D11DeviceContext::CopyResource", static_cast<std::uint32_t>(E_FAIL));
  context_->CopyResource(staging_.Get(), source_.Get());
  EXPECT_FALSE(StagingIsWhite()) << "a scripted copy is lost";

  ASSERT_TRUE(winsim::RemoveDevice(device_.Get(), DXGI_ERROR_DEVICE_HUNG));
  context_->CopyResource(staging_.Get(), source_.Get());
  EXPECT_FALSE(StagingIsWhite()) << "a removed device copies nothing";
  EXPECT_EQ(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped), DXGI_ERROR_DEVICE_REMOVED);
}

TEST_F(StandInStagingTest, TexturesOfAnotherDeviceOrWhileMappedAreNotCopied) {
  const auto other_device = winsim::CreateStandInDevice();
  D3D11_TEXTURE2D_DESC desc = d3d11_testing::TextureDesc(100, 20, DXGI_FORMAT_B8G8R8A8_UNORM);
  ComPtr<ID3D11Texture2D> foreign;
  ASSERT_EQ(other_device->CreateTexture2D(&desc, nullptr, foreign.GetAddressOf()), S_OK);
  context_->CopyResource(foreign.Get(), source_.Get());
  EXPECT_EQ(winsim::ReadTexturePixels(foreign.Get()), std::vector<std::uint8_t>(100 * 4 * 20));

  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  context_->CopyResource(staging_.Get(), source_.Get());
  context_->Unmap(staging_.Get(), 0);
  EXPECT_FALSE(StagingIsWhite());
  context_->CopyResource(staging_.Get(), source_.Get());
  EXPECT_TRUE(StagingIsWhite());
}

}  // namespace
