#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mf_test_support.h"
#include "platform/d3d11.h"
#include "platform/mf.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"
#include "platform/sim/mf_control.h"

namespace {

using namespace mf_testing;

class StandInDxgiSurfaceBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = winsim::CreateStandInDevice();
    device_->GetImmediateContext(context_.GetAddressOf());
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = 100;
    desc.Height = 6;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, gpu_texture_.GetAddressOf()), S_OK);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, staging_.GetAddressOf()), S_OK);
  }
  void TearDown() override {
    winsim::ClearCallScripts();
    staging_.Reset();
    gpu_texture_.Reset();
    context_.Reset();
    device_.Reset();
    EXPECT_EQ(winsim::CountLiveMFObjects(), winsim::MFLiveObjects{});
    EXPECT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{});
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<ID3D11Texture2D> gpu_texture_;
  ComPtr<ID3D11Texture2D> staging_;
};

TEST_F(StandInDxgiSurfaceBufferTest, CreationNeedsATextureAndItsInterface) {
  ComPtr<IMFMediaBuffer> buffer;
  struct Case {
    const char* name;
    IID riid;
    IUnknown* surface;
    UINT subresource;
    HRESULT expected;
  };
  const Case cases[] = {
      {"another interface named", __uuidof(IUnknown), staging_.Get(), 0, E_INVALIDARG},
      {"no surface", __uuidof(ID3D11Texture2D), nullptr, 0, E_INVALIDARG},
      {"a device for a surface", __uuidof(ID3D11Texture2D), device_.Get(), 0, E_NOINTERFACE},
      {"a subresource it does not have", __uuidof(ID3D11Texture2D), staging_.Get(), 1, E_INVALIDARG},
      {"a texture", __uuidof(ID3D11Texture2D), staging_.Get(), 0, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        MFCreateDXGISurfaceBuffer(c.riid, c.surface, c.subresource, FALSE, buffer.ReleaseAndGetAddressOf()),
        c.expected);
    EXPECT_EQ(buffer != nullptr, c.expected == S_OK);
  }
  EXPECT_EQ(winsim::CountLiveMFObjects().dxgi_surface_buffers, 1);
  staging_.Reset();
  EXPECT_EQ(winsim::CountLiveD3D11Objects().textures, 2) << "the buffer keeps its texture";
}

TEST_F(StandInDxgiSurfaceBufferTest, AGpuTextureIsReadThroughAStagingCopy) {
  const std::vector<std::uint8_t> grey(100 * 4 * 6, 0x80);
  ASSERT_TRUE(winsim::WriteTexturePixels(gpu_texture_.Get(), grey.data(), 100 * 4));
  ComPtr<IMFMediaBuffer> buffer;
  ASSERT_EQ(MFCreateDXGISurfaceBuffer(__uuidof(ID3D11Texture2D), gpu_texture_.Get(), 0, FALSE,
                                      buffer.GetAddressOf()),
            S_OK);
  BYTE* data = nullptr;
  ASSERT_EQ(buffer->Lock(&data, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(data, data + grey.size()), grey);
  EXPECT_EQ(buffer->Unlock(), S_OK);
  EXPECT_EQ(buffer->Unlock(), E_UNEXPECTED) << "an Unlock without a Lock";
}

TEST_F(StandInDxgiSurfaceBufferTest, ALockFailsWithTheMapThatFailed) {
  ComPtr<IMFMediaBuffer> buffer;
  ASSERT_EQ(
      MFCreateDXGISurfaceBuffer(__uuidof(ID3D11Texture2D), staging_.Get(), 0, FALSE, buffer.GetAddressOf()),
      S_OK);
  BYTE* data = nullptr;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  EXPECT_EQ(buffer->Lock(&data, nullptr, nullptr), E_INVALIDARG) << "mapped by someone else";
  context_->Unmap(staging_.Get(), 0);

  // Locks nest over one mapping: the texture stays mapped until the last Unlock.
  ASSERT_EQ(buffer->Lock(&data, nullptr, nullptr), S_OK);
  BYTE* again = nullptr;
  ASSERT_EQ(buffer->Lock(&again, nullptr, nullptr), S_OK);
  EXPECT_EQ(again, data);
  EXPECT_EQ(buffer->Unlock(), S_OK);
  EXPECT_EQ(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
  EXPECT_EQ(buffer->Unlock(), S_OK);
  EXPECT_EQ(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  context_->Unmap(staging_.Get(), 0);

  winsim::FailCall("IMFMediaBuffer::Lock", static_cast<std::uint32_t>(E_OUTOFMEMORY),
                   {.target = winsim::TargetOf(buffer.Get())});
  EXPECT_EQ(buffer->Lock(&data, nullptr, nullptr), E_OUTOFMEMORY);
  ASSERT_TRUE(winsim::RemoveDevice(device_.Get(), DXGI_ERROR_DEVICE_HUNG));
  EXPECT_EQ(buffer->Lock(&data, nullptr, nullptr), DXGI_ERROR_DEVICE_REMOVED);
}

}  // namespace
