#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "mf_test_support.h"
#include "platform/d3d11.h"
#include "platform/mf.h"

namespace {

using namespace mf_testing;

// A B8G8R8A8 picture whose every byte tells its position.
std::vector<std::uint8_t> Pattern(UINT width, UINT height) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * 4 * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return pixels;
}

class DxgiSurfaceBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr,
                      0, D3D11_SDK_VERSION, device_.GetAddressOf(), nullptr, context_.GetAddressOf());
    if (!device_) GTEST_SKIP() << "this machine has no Direct3D 11 hardware device";
  }

  // A CPU-readable B8G8R8A8 staging texture holding `pixels`, put there through a copy from the GPU.
  ComPtr<ID3D11Texture2D> Staging(UINT width, UINT height, const std::vector<std::uint8_t>& pixels,
                                  UINT cpu_access = D3D11_CPU_ACCESS_READ) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    const D3D11_SUBRESOURCE_DATA data{pixels.data(), width * 4, 0};
    ComPtr<ID3D11Texture2D> source;
    EXPECT_EQ(device_->CreateTexture2D(&desc, &data, source.GetAddressOf()), S_OK);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = cpu_access;
    ComPtr<ID3D11Texture2D> staging;
    EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()), S_OK);
    if (source && staging) context_->CopyResource(staging.Get(), source.Get());
    return staging;
  }

  static ComPtr<IMFMediaBuffer> Wrap(ID3D11Texture2D* texture, BOOL bottom_up = FALSE) {
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_EQ(
        MFCreateDXGISurfaceBuffer(__uuidof(ID3D11Texture2D), texture, 0, bottom_up, buffer.GetAddressOf()),
        S_OK);
    return buffer;
  }

  static std::vector<std::uint8_t> Locked(IMFMediaBuffer* buffer) {
    BYTE* data = nullptr;
    DWORD max_length = 0;
    EXPECT_EQ(buffer->Lock(&data, &max_length, nullptr), S_OK);
    if (data == nullptr) return {};
    std::vector<std::uint8_t> bytes(data, data + max_length);
    EXPECT_EQ(buffer->Unlock(), S_OK);
    return bytes;
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
};

TEST_F(DxgiSurfaceBuffer, LockHandsOutTheTextureRowsPacked) {
  // 100 pixels make a row that no usual pitch alignment divides; 64 one that most do.
  for (const UINT width : {64u, 100u}) {
    SCOPED_TRACE(width);
    const auto pixels = Pattern(width, 18);
    const auto staging = Staging(width, 18, pixels);
    const auto buffer = Wrap(staging.Get());
    ASSERT_TRUE(buffer);
    DWORD max_length = 0;
    DWORD current = 99;
    EXPECT_EQ(buffer->GetMaxLength(&max_length), S_OK);
    EXPECT_EQ(max_length, width * 4 * 18);
    EXPECT_EQ(buffer->GetCurrentLength(&current), S_OK);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(buffer->SetCurrentLength(max_length), S_OK);
    EXPECT_EQ(buffer->SetCurrentLength(max_length + 1), E_INVALIDARG);
    EXPECT_EQ(Locked(buffer.Get()), pixels);
  }
}

TEST_F(DxgiSurfaceBuffer, BottomUpRowsStartWithTheLastRow) {
  const auto pixels = Pattern(64, 3);
  const auto staging = Staging(64, 3, pixels);
  const auto rows = Locked(Wrap(staging.Get(), TRUE).Get());
  ASSERT_EQ(rows.size(), pixels.size());
  for (std::size_t row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(std::memcmp(rows.data() + row * 256, pixels.data() + (2 - row) * 256, 256), 0);
  }
}

TEST_F(DxgiSurfaceBuffer, NamesItsTextureAndSubresource) {
  const auto staging = Staging(64, 4, Pattern(64, 4));
  const auto buffer = Wrap(staging.Get());
  ComPtr<IMFDXGIBuffer> dxgi;
  ASSERT_EQ(buffer.As(&dxgi), S_OK);
  ComPtr<ID3D11Texture2D> texture;
  EXPECT_EQ(dxgi->GetResource(IID_PPV_ARGS(texture.GetAddressOf())), S_OK);
  EXPECT_EQ(texture.Get(), staging.Get());
  UINT subresource = 99;
  EXPECT_EQ(dxgi->GetSubresourceIndex(&subresource), S_OK);
  EXPECT_EQ(subresource, 0u);
}

TEST_F(DxgiSurfaceBuffer, RowsWrittenThroughALockReachTheTexture) {
  const auto staging =
      Staging(100, 6, std::vector<std::uint8_t>(100 * 4 * 6), D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
  const auto pixels = Pattern(100, 6);
  {
    const auto buffer = Wrap(staging.Get());
    BYTE* data = nullptr;
    ASSERT_EQ(buffer->Lock(&data, nullptr, nullptr), S_OK);
    std::memcpy(data, pixels.data(), pixels.size());
    ASSERT_EQ(buffer->Unlock(), S_OK);
  }
  EXPECT_EQ(Locked(Wrap(staging.Get()).Get()), pixels);
}

}  // namespace
