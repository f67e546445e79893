/*
 * Tests D3D11CreateDevice and the device it returns. Each test first makes a DXGI factory or a
 * hardware device through the shared helpers and skips when the machine has none. The Device
 * fixture does this in SetUp, so its tests run only with a device in device_. The cases cover the
 * adapter and driver-type rules of creation, the device's DXGI identity, multithread protection,
 * the bounds of GPU thread priority, and the immediate context.
 */
#include <gtest/gtest.h>

#include "d3d11_test_support.h"
#include "platform/d3d11.h"

namespace {

using namespace d3d11_testing;

// Tried highest first; every call passes the count 7 to match these seven levels.
constexpr D3D_FEATURE_LEVEL kCaptureLevels[] = {
    D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
    D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};

TEST(D3D11CreateDevice, RefusesAnAdapterWithADriverTypeAndTheUnknownDriverWithoutOne) {
  const auto factory = CreateFactory();
  if (!factory) GTEST_SKIP() << kNeedsDxgi;
  ComPtr<IDXGIAdapter1> adapter;
  // Without an adapter, only the cases that need one are skipped, inside the loop, rather than the
  // whole test.
  const bool has_adapter = SUCCEEDED(factory->EnumAdapters1(0, adapter.GetAddressOf()));
  struct Case {
    const char* name;
    bool with_adapter;
    D3D_DRIVER_TYPE driver_type;
  };
  const Case cases[] = {
      {"an adapter with the hardware driver", true, D3D_DRIVER_TYPE_HARDWARE},
      {"an adapter with the reference driver", true, D3D_DRIVER_TYPE_REFERENCE},
      {"the unknown driver without an adapter", false, D3D_DRIVER_TYPE_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An explicit adapter requires D3D_DRIVER_TYPE_UNKNOWN and a null adapter forbids it, so all
    // three combinations must fail with E_INVALIDARG.
    if (c.with_adapter && !has_adapter) continue;
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    EXPECT_EQ(D3D11CreateDevice(c.with_adapter ? adapter.Get() : nullptr, c.driver_type, nullptr,
                                D3D11_CREATE_DEVICE_BGRA_SUPPORT, kCaptureLevels, 7, D3D11_SDK_VERSION,
                                device.GetAddressOf(), nullptr, context.GetAddressOf()),
              E_INVALIDARG);
    // A refused call must leave both out pointers null.
    EXPECT_FALSE(device);
    EXPECT_FALSE(context);
  }
}

TEST(D3D11CreateDevice, OnAnEnumeratedAdapterTheDeviceReportsThatAdapter) {
  const auto factory = CreateFactory();
  if (!factory) GTEST_SKIP() << kNeedsDxgi;
  ComPtr<IDXGIAdapter1> adapter;
  if (FAILED(factory->EnumAdapters1(0, adapter.GetAddressOf()))) GTEST_SKIP() << kNeedsDevice;
  ComPtr<ID3D11Device> device;
  D3D_FEATURE_LEVEL level{};
  if (FAILED(D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                               D3D11_CREATE_DEVICE_BGRA_SUPPORT, kCaptureLevels, 7, D3D11_SDK_VERSION,
                               device.GetAddressOf(), &level, nullptr))) {
    GTEST_SKIP() << kNeedsDevice;
  }
  EXPECT_GE(level, D3D_FEATURE_LEVEL_9_1);

  ComPtr<IDXGIDevice> dxgi_device;
  ASSERT_EQ(device.As(&dxgi_device), S_OK);
  ComPtr<IDXGIAdapter> reported;
  ASSERT_EQ(dxgi_device->GetAdapter(reported.GetAddressOf()), S_OK);
  ComPtr<IDXGIAdapter1> reported1;
  ASSERT_EQ(reported.As(&reported1), S_OK);
  DXGI_ADAPTER_DESC1 created_on{};
  DXGI_ADAPTER_DESC1 reported_desc{};
  ASSERT_EQ(adapter->GetDesc1(&created_on), S_OK);
  ASSERT_EQ(reported1->GetDesc1(&reported_desc), S_OK);
  // Adapters are compared by LUID, since the device may hand back a different interface object for
  // the same adapter.
  EXPECT_TRUE(SameLuid(created_on.AdapterLuid, reported_desc.AdapterLuid));
}

TEST(D3D11CreateDevice, WithoutOutPointersOnlyChecksAndSaysSFalse) {
  // The device made here only shows that the machine has hardware; the call under test is the next
  // one.
  if (!CreateHardwareDevice()) GTEST_SKIP() << kNeedsDevice;
  D3D_FEATURE_LEVEL level{};
  // With no device or context out pointers, the call only checks whether creation would succeed,
  // which returns S_FALSE, but it still reports the level.
  EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, kCaptureLevels, 7,
                              D3D11_SDK_VERSION, nullptr, &level, nullptr),
            S_FALSE);
  EXPECT_GE(level, D3D_FEATURE_LEVEL_9_1);
}

class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = CreateHardwareDevice();
    if (!device_) GTEST_SKIP() << kNeedsDevice;
  }
  ComPtr<ID3D11Device> device_;
};

TEST_F(Device, ItsDxgiSideIsTheSameObject) {
  ComPtr<IDXGIDevice> dxgi_device;
  ASSERT_EQ(device_.As(&dxgi_device), S_OK);
  ComPtr<ID3D11Device> back;
  ASSERT_EQ(dxgi_device.As(&back), S_OK);
  EXPECT_EQ(back.Get(), device_.Get());
  ComPtr<IUnknown> identity_from_device;
  ComPtr<IUnknown> identity_from_dxgi;
  ASSERT_EQ(device_.As(&identity_from_device), S_OK);
  ASSERT_EQ(dxgi_device.As(&identity_from_dxgi), S_OK);
  // By COM identity, IUnknown queried from either interface is one pointer, which shows the two
  // are one object.
  EXPECT_EQ(identity_from_device.Get(), identity_from_dxgi.Get());
}

TEST_F(Device, MultithreadProtectionReportsThePreviousSetting) {
  ComPtr<ID3D10Multithread> multithread;
  ASSERT_EQ(device_.As(&multithread), S_OK);
  const BOOL initial = multithread->GetMultithreadProtected();
  // SetMultithreadProtected returns the previous setting, so the second call, made after TRUE,
  // must return TRUE.
  EXPECT_EQ(multithread->SetMultithreadProtected(TRUE), initial);
  EXPECT_TRUE(multithread->GetMultithreadProtected());
  EXPECT_TRUE(multithread->SetMultithreadProtected(FALSE));
  EXPECT_FALSE(multithread->GetMultithreadProtected());
}

TEST_F(Device, GpuThreadPriorityStaysWithinMinusSevenToSeven) {
  ComPtr<IDXGIDevice> dxgi_device;
  ASSERT_EQ(device_.As(&dxgi_device), S_OK);
  struct Case {
    INT priority;
    HRESULT expected;
  };
  // Bounds are inclusive: 7 and -7 are accepted, 8 and -8 refused. A refusal must leave the last
  // accepted value, 7 after the 8 and -7 after the -8.
  const Case cases[] = {{7, S_OK}, {8, E_INVALIDARG}, {-7, S_OK}, {-8, E_INVALIDARG}, {0, S_OK}, {3, S_OK}};
  INT last_set = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    EXPECT_EQ(dxgi_device->SetGPUThreadPriority(c.priority), c.expected);
    if (SUCCEEDED(c.expected)) last_set = c.priority;
    // 99 is outside the range, so a Get that writes nothing cannot pass by chance.
    INT reported = 99;
    ASSERT_EQ(dxgi_device->GetGPUThreadPriority(&reported), S_OK);
    EXPECT_EQ(reported, last_set) << "a refused priority leaves the last one";
  }
}

TEST_F(Device, HasOneImmediateContextThatKnowsItsDevice) {
  ComPtr<ID3D11DeviceContext> first;
  ComPtr<ID3D11DeviceContext> second;
  device_->GetImmediateContext(first.GetAddressOf());
  device_->GetImmediateContext(second.GetAddressOf());
  ASSERT_TRUE(first);
  // Both calls must hand out the same context object.
  EXPECT_EQ(first.Get(), second.Get());
  ComPtr<ID3D11Device> owner;
  first->GetDevice(owner.GetAddressOf());
  EXPECT_EQ(owner.Get(), device_.Get());
  ComPtr<ID3D11Device> not_a_device;
  // The context must not answer a query for the device interface.
  EXPECT_EQ(first.As(&not_a_device), E_NOINTERFACE);
}

TEST_F(Device, TheImmediateContextKeepsItsDeviceAlive) {
  ComPtr<ID3D11DeviceContext> context;
  device_->GetImmediateContext(context.GetAddressOf());
  ID3D11Device* const raw = device_.Get();
  // Releases the test's reference; the device must still be reachable, and alive, through the
  // context.
  device_.Reset();
  ComPtr<ID3D11Device> owner;
  context->GetDevice(owner.GetAddressOf());
  EXPECT_EQ(owner.Get(), raw);
  // A call into the device shows that it still works and has not been removed.
  EXPECT_EQ(owner->GetDeviceRemovedReason(), S_OK);
}

}  // namespace
