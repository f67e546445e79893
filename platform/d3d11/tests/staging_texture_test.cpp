/*
 * Checks staging textures, the path pictures take back to the CPU. It covers the creation rules
 * for CPU access and binding, CopyResource from a GPU texture or another staging texture followed
 * by a mapped read, and refused copies between textures of unlike size or format. It also covers
 * which Map types each texture accepts, and that a subresource maps again only after Unmap. Each
 * test builds its own device and context in SetUp and is skipped when none is made. Source and
 * Staging build the two sides of a copy, and ReadBack returns tightly packed rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d11_test_support.h"
#include "platform/d3d11.h"
#include "platform/testing/stand_in_only.h"

namespace {

using namespace d3d11_testing;

// TextureDesc made staging, with the given CPU access; everything else is as TextureDesc gives it.
D3D11_TEXTURE2D_DESC StagingDesc(UINT width, UINT height, DXGI_FORMAT format, UINT cpu_access) {
  D3D11_TEXTURE2D_DESC desc = TextureDesc(width, height, format);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.CPUAccessFlags = cpu_access;
  return desc;
}

// A B8G8R8A8 picture whose every byte tells its position.
std::vector<std::uint8_t> Pattern(UINT width, UINT height) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * 4 * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return pixels;
}

class StagingTexture : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = CreateHardwareDevice();
    if (!device_) GTEST_SKIP() << kNeedsDevice;
    device_->GetImmediateContext(context_.GetAddressOf());
  }

  // A GPU texture that starts with `pixels`.
  ComPtr<ID3D11Texture2D> Source(UINT width, UINT height, DXGI_FORMAT format,
                                 const std::vector<std::uint8_t>& pixels) {
    const D3D11_TEXTURE2D_DESC desc = TextureDesc(width, height, format);
    // The pitch assumes four bytes per pixel; every caller passes B8G8R8A8.
    const D3D11_SUBRESOURCE_DATA data{pixels.data(), width * 4, 0};
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device_->CreateTexture2D(&desc, &data, texture.GetAddressOf()), S_OK);
    return texture;
  }
  // The defaults give a B8G8R8A8 texture that the CPU can read.
  ComPtr<ID3D11Texture2D> Staging(UINT width, UINT height, DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM,
                                  UINT cpu_access = D3D11_CPU_ACCESS_READ) {
    const D3D11_TEXTURE2D_DESC desc = StagingDesc(width, height, format, cpu_access);
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()), S_OK);
    return texture;
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
};

TEST_F(StagingTexture, CreationKeepsCpuAccessToStagingAndStagingOffThePipeline) {
  struct Case {
    const char* name;
    D3D11_TEXTURE2D_DESC desc;
    HRESULT expected;
  };
  D3D11_TEXTURE2D_DESC bound = StagingDesc(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_CPU_ACCESS_READ);
  bound.BindFlags = 0x8;  // shader resource
  D3D11_TEXTURE2D_DESC readable_default = TextureDesc(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM);
  readable_default.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  const Case cases[] = {
      {"read back", StagingDesc(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_CPU_ACCESS_READ), S_FALSE},
      {"read and write",
       StagingDesc(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE),
       S_FALSE},
      {"bind flags on staging", bound, E_INVALIDARG},
      {"staging without CPU access", StagingDesc(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM, 0), E_INVALIDARG},
      {"CPU reads of a default texture", readable_default, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(device_->CreateTexture2D(&c.desc, nullptr, nullptr), c.expected);
  }
}

TEST_F(StagingTexture, CopyResourceThenMapReadsTheSourcePixels) {
  // 100 pixels make a row that no usual pitch alignment divides; 64 one that most do.
  for (const UINT width : {64u, 100u}) {
    SCOPED_TRACE(width);
    const auto pixels = Pattern(width, 36);
    const auto source = Source(width, 36, DXGI_FORMAT_B8G8R8A8_UNORM, pixels);
    const auto staging = Staging(width, 36);
    context_->CopyResource(staging.Get(), source.Get());
    EXPECT_EQ(ReadBack(context_.Get(), staging.Get(), width * 4, 36), pixels);
  }
}

TEST_F(StagingTexture, CopyResourceBetweenUnlikeTexturesCopiesNothing) {
  struct Case {
    const char* name;
    UINT width;
    UINT height;
    DXGI_FORMAT format;
    bool copies;
  };
  const Case cases[] = {
      {"same size and format", 64, 32, DXGI_FORMAT_B8G8R8A8_UNORM, true},
      {"the sRGB view of the same bits", 64, 32, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, true},
      {"another width", 66, 32, DXGI_FORMAT_B8G8R8A8_UNORM, false},
      {"another height", 64, 30, DXGI_FORMAT_B8G8R8A8_UNORM, false},
      {"another format of the same size", 32, 32, DXGI_FORMAT_R16G16B16A16_FLOAT, false},
  };
  const auto pixels = Pattern(64, 32);
  const auto source = Source(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM, pixels);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto staging = Staging(c.width, c.height, c.format);
    context_->CopyResource(staging.Get(), source.Get());
    // R16G16B16A16_FLOAT has 8 bytes per pixel; the others have 4.
    const UINT row_bytes = c.format == DXGI_FORMAT_R16G16B16A16_FLOAT ? c.width * 8 : c.width * 4;
    const auto read = ReadBack(context_.Get(), staging.Get(), row_bytes, c.height);
    // A refused copy leaves the freshly made staging texture reading as all zeros.
    EXPECT_EQ(read, c.copies ? pixels : std::vector<std::uint8_t>(read.size()));
  }
}

TEST_F(StagingTexture, MapNeedsAStagingTextureWithTheMatchingCpuAccess) {
  struct Case {
    const char* name;
    ComPtr<ID3D11Texture2D> texture;
    D3D11_MAP type;
    HRESULT expected;
  };
  const Case cases[] = {
      {"a GPU texture", Source(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM, Pattern(64, 32)), D3D11_MAP_READ,
       E_INVALIDARG},
      {"writing a read-only staging texture", Staging(64, 32), D3D11_MAP_WRITE, E_INVALIDARG},
      {"reading a write-only staging texture",
       Staging(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_CPU_ACCESS_WRITE), D3D11_MAP_READ, E_INVALIDARG},
      {"reading a read-only staging texture", Staging(64, 32), D3D11_MAP_READ, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(context_->Map(c.texture.Get(), 0, c.type, 0, &mapped), c.expected);
    // pData starts null and must stay null when Map fails.
    EXPECT_EQ(mapped.pData != nullptr, c.expected == S_OK);
    if (c.expected == S_OK) context_->Unmap(c.texture.Get(), 0);
  }
}

TEST_F(StagingTexture, AMappedTextureMapsAgainOnlyAfterUnmap) {
  QUORV_STAND_IN_ONLY("Windows leaves a second Map of a mapped subresource to the debug layer");
  const auto staging = Staging(64, 32);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(context_->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  D3D11_MAPPED_SUBRESOURCE again{};
  // A second Map of the still-mapped subresource is refused.
  EXPECT_EQ(context_->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &again), E_INVALIDARG);
  context_->Unmap(staging.Get(), 0);
  EXPECT_EQ(context_->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &again), S_OK);
  context_->Unmap(staging.Get(), 0);
}

TEST_F(StagingTexture, WhatAWriteMappingLeavesIsCopiedOn) {
  const auto pixels = Pattern(64, 32);
  const auto upload = Staging(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_CPU_ACCESS_WRITE);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(context_->Map(upload.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
  for (UINT row = 0; row < 32; ++row) {
    // Rows are written at the mapping's RowPitch, which may be wider than the 256 bytes of a row.
    std::memcpy(static_cast<std::uint8_t*>(mapped.pData) + std::size_t{row} * mapped.RowPitch,
                pixels.data() + std::size_t{row} * 64 * 4, 64 * 4);
  }
  context_->Unmap(upload.Get(), 0);
  const auto readback = Staging(64, 32);
  // The upload texture has no CPU read access, so a second, readable staging texture receives the
  // copy.
  context_->CopyResource(readback.Get(), upload.Get());
  EXPECT_EQ(ReadBack(context_.Get(), readback.Get(), 64 * 4, 32), pixels);
}

}  // namespace
