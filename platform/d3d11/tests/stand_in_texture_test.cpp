#include <gtest/gtest.h>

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
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = 1920;
    desc.Height = 1080;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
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

}  // namespace
