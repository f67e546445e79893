/*
 * Checks the DXGI entry points the platform layer offers. It covers which interface IDs
 * CreateDXGIFactory1 answers and that every adapter from EnumAdapters1 reports the same fields
 * through GetDesc1 and GetDesc2. It also checks that each output names a device and a monitor,
 * with a non-empty desktop rectangle when attached, and that a null out-pointer is an invalid
 * call. Every test first asks the support helpers for a factory and is skipped when there is none.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "d3d11_test_support.h"
#include "platform/d3d11.h"

namespace {

using namespace d3d11_testing;

TEST(CreateDXGIFactory1, AnswersTheFactoryChainOnly) {
  if (!CreateFactory()) GTEST_SKIP() << kNeedsDxgi;
  struct Case {
    const char* name;
    IID iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {"IDXGIFactory1", __uuidof(IDXGIFactory1), S_OK},
      {"IDXGIFactory", __uuidof(IDXGIFactory), S_OK},
      {"IUnknown", __uuidof(IUnknown), S_OK},
      {"a device is no factory", __uuidof(ID3D11Device), E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* factory = nullptr;
    EXPECT_EQ(CreateDXGIFactory1(c.iid, &factory), c.expected);
    // `factory` starts null and must be non-null exactly when the call succeeds, so a refused IID
    // has to leave it null.
    EXPECT_EQ(factory != nullptr, SUCCEEDED(c.expected));
    // The factory comes back as a raw pointer holding a reference, which is released here.
    if (factory != nullptr) static_cast<IUnknown*>(factory)->Release();
  }
}

TEST(EnumAdapters1, EndsWithNotFoundAndDescribesEachAdapterTheSameInBothVersions) {
  const auto factory = CreateFactory();
  if (!factory) GTEST_SKIP() << kNeedsDxgi;
  for (const auto& adapter : EnumerateAdapters(factory.Get())) {
    DXGI_ADAPTER_DESC1 first{};
    ASSERT_EQ(adapter->GetDesc1(&first), S_OK);
    ComPtr<IDXGIAdapter2> second_version;
    ASSERT_EQ(adapter.As(&second_version), S_OK);
    DXGI_ADAPTER_DESC2 second{};
    ASSERT_EQ(second_version->GetDesc2(&second), S_OK);
    // The whole Description array is compared, including the bytes after the terminator.
    EXPECT_EQ(std::memcmp(first.Description, second.Description, sizeof first.Description), 0);
    EXPECT_EQ(first.VendorId, second.VendorId);
    EXPECT_EQ(first.DeviceId, second.DeviceId);
    EXPECT_TRUE(SameLuid(first.AdapterLuid, second.AdapterLuid));
    EXPECT_EQ(first.Flags, second.Flags);
  }
}

TEST(EnumOutputs, EndsWithNotFoundAndDescribesMonitors) {
  const auto factory = CreateFactory();
  if (!factory) GTEST_SKIP() << kNeedsDxgi;
  for (const auto& adapter : EnumerateAdapters(factory.Get())) {
    for (const auto& output : EnumerateOutputs(adapter.Get())) {
      DXGI_OUTPUT_DESC desc{};
      ASSERT_EQ(output->GetDesc(&desc), S_OK);
      // A first character other than zero means a non-empty device name.
      EXPECT_NE(desc.DeviceName[0], WCHAR{0});
      EXPECT_NE(desc.Monitor, nullptr);
      // Desktop coordinates are checked only for outputs attached to the desktop.
      if (desc.AttachedToDesktop) {
        EXPECT_LT(desc.DesktopCoordinates.left, desc.DesktopCoordinates.right);
        EXPECT_LT(desc.DesktopCoordinates.top, desc.DesktopCoordinates.bottom);
      }
    }
  }
}

TEST(EnumAdapters1, RefusesANullOutPointer) {
  const auto factory = CreateFactory();
  if (!factory) GTEST_SKIP() << kNeedsDxgi;
  EXPECT_EQ(factory->EnumAdapters1(0, nullptr), DXGI_ERROR_INVALID_CALL);
}

}  // namespace
