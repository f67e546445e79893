// D3D11CreateDevice of the stand-in makes devices on the adapters of its world.

#include <gtest/gtest.h>

#include <ostream>

#include "d3d11_test_support.h"
#include "platform/d3d11.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"
#include "platform/sim/world.h"
#include "stand_in_test_world.h"

namespace {

using namespace d3d11_testing;

class StandInCreateDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asserting an empty live count first keeps a leak from an earlier test from being charged to
    // this one.
    ASSERT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{});
    winsim::SetWorld(TwoAdapterWorld());
    // The factory is a temporary released at the end of this statement; only the adapters it
    // listed are kept.
    adapters_ = EnumerateAdapters(CreateFactory().Get());
    ASSERT_EQ(adapters_.size(), 2u);
  }
  void TearDown() override {
    // adapters_ holds references to adapter objects, which the live count includes, so it must be
    // emptied before the check below.
    adapters_.clear();
    winsim::ClearCallScripts();
    // Clearing scripts and restoring the default world leaves the next test, in any fixture, with
    // the state it starts from.
    winsim::SetWorld(winsim::DefaultWorld());
    EXPECT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{}) << "a device or adapter leaked";
  }

  // Direct3D 11 wants D3D_DRIVER_TYPE_UNKNOWN when an adapter is given and a real driver type when
  // it is not, so the type follows the adapter. ReleaseAndGetAddressOf drops any device already
  // held, so a failed call leaves device empty rather than holding the previous one.
  static HRESULT CreateOn(IDXGIAdapter* adapter, ComPtr<ID3D11Device>& device) {
    return D3D11CreateDevice(adapter, adapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE,
                             nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, D3D11_SDK_VERSION,
                             device.ReleaseAndGetAddressOf(), nullptr, nullptr);
  }

  // Reads back the adapter a device reports through its IDXGIDevice. It uses EXPECT rather than
  // ASSERT because gtest's fatal assertions only compile in functions returning void. The
  // temporary ComPtr adds and drops its own reference, so the caller's count is unchanged.
  static ComPtr<IDXGIAdapter> AdapterOf(ID3D11Device* device) {
    ComPtr<IDXGIDevice> dxgi_device;
    EXPECT_EQ(Microsoft::WRL::ComPtr<ID3D11Device>(device).As(&dxgi_device), S_OK);
    ComPtr<IDXGIAdapter> adapter;
    EXPECT_EQ(dxgi_device->GetAdapter(adapter.GetAddressOf()), S_OK);
    return adapter;
  }

  // Adapters in the factory's enumeration order; index 1 is the second adapter of the world.
  std::vector<ComPtr<IDXGIAdapter1>> adapters_;
};

TEST_F(StandInCreateDevice, TheDeviceRemembersTheAdapterItWasCreatedOn) {
  ComPtr<ID3D11Device> device;
  ASSERT_EQ(CreateOn(adapters_[1].Get(), device), S_OK);
  // Pointers are compared, so the device must hand back the very adapter object it was made on,
  // not an equal one.
  EXPECT_EQ(AdapterOf(device.Get()).Get(), adapters_[1].Get());
}

TEST_F(StandInCreateDevice, WithoutAnAdapterTheHardwareDriverUsesThePrimaryDesktopsAdapter) {
  winsim::World world = TwoAdapterWorld();
  // Moving the primary flag to the second adapter's output makes the null-adapter path pick that
  // adapter. 0x80000001 is the LUID low part the DXGI test expects for the second adapter, so the
  // check below identifies it.
  world.adapters[0].outputs[0].primary = false;
  world.adapters[1].outputs[0].primary = true;
  winsim::SetWorld(world);
  ComPtr<ID3D11Device> device;
  ASSERT_EQ(CreateOn(nullptr, device), S_OK);
  ComPtr<IDXGIAdapter1> adapter;
  // GetDesc1 needs IDXGIAdapter1, so the IDXGIAdapter from the device is queried for it.
  ASSERT_EQ(AdapterOf(device.Get()).As(&adapter), S_OK);
  DXGI_ADAPTER_DESC1 desc{};
  ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
  EXPECT_EQ(desc.AdapterLuid.LowPart, 0x80000001u);
}

TEST_F(StandInCreateDevice, AWorldWithoutAdaptersHasNoHardwareDevice) {
  winsim::World world = TwoAdapterWorld();
  world.adapters.clear();
  winsim::SetWorld(world);
  ComPtr<ID3D11Device> device;
  EXPECT_EQ(CreateOn(nullptr, device), DXGI_ERROR_UNSUPPORTED);
  EXPECT_FALSE(device);
  // CreateStandInDevice also yields an empty pointer in a world with no adapters.
  EXPECT_FALSE(winsim::CreateStandInDevice());
}

// One feature-level case. count is passed separately from asked so a case can give a list and a
// count that disagree, as ListOfNoLevels does with one level and a count of zero. level is only
// checked when expected succeeds.
struct LevelCase {
  const char* name;
  std::vector<D3D_FEATURE_LEVEL> asked;  // empty: a null list
  UINT count;
  HRESULT expected;
  D3D_FEATURE_LEVEL level;
};

// gtest calls this to print a parameter in failure output, so a failing case shows its name
// instead of raw bytes.
void PrintTo(const LevelCase& c, std::ostream* out) {
  *out << c.name;
}

// Reuses the two-adapter fixture; every case creates on the first adapter.
class StandInFeatureLevels : public StandInCreateDevice, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(StandInFeatureLevels, TheFirstLevelAskedForThatTheAdapterReaches) {
  const LevelCase& c = GetParam();
  // Starts at zero, which no expected success level equals, so a success that never writes the
  // level fails the check.
  D3D_FEATURE_LEVEL level = static_cast<D3D_FEATURE_LEVEL>(0);
  ComPtr<ID3D11Device> device;
  EXPECT_EQ(D3D11CreateDevice(adapters_[0].Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0,
                              c.asked.empty() ? nullptr : c.asked.data(), c.count, D3D11_SDK_VERSION,
                              device.GetAddressOf(), &level, nullptr),
            c.expected);
  // A device must exist exactly when the call is expected to succeed.
  EXPECT_EQ(static_cast<bool>(device), SUCCEEDED(c.expected));
  if (SUCCEEDED(c.expected)) {
    EXPECT_EQ(level, c.level);
  }
}

// With a null list the call stops at 11_0 even though 11_1 is reachable; an explicit list yields
// its first entry the adapter reaches, skipping 12_x entries, and a list of only such entries
// gives DXGI_ERROR_UNSUPPORTED. The lambda names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Levels, StandInFeatureLevels,
    ::testing::Values(
        LevelCase{"NullListStopsAt11_0", {}, 0, S_OK, D3D_FEATURE_LEVEL_11_0},
        LevelCase{"CaptureList",
                  {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_9_1},
                  3,
                  S_OK,
                  D3D_FEATURE_LEVEL_11_1},
        LevelCase{"SkipsLevelsAbove11_1",
                  {D3D_FEATURE_LEVEL_12_1, D3D_FEATURE_LEVEL_10_0},
                  2,
                  S_OK,
                  D3D_FEATURE_LEVEL_10_0},
        LevelCase{"OnlyLevelsAbove11_1", {D3D_FEATURE_LEVEL_12_0}, 1, DXGI_ERROR_UNSUPPORTED, {}},
        LevelCase{"UnknownLevel", {static_cast<D3D_FEATURE_LEVEL>(0xb200)}, 1, E_INVALIDARG, {}},
        LevelCase{"ListOfNoLevels", {D3D_FEATURE_LEVEL_11_0}, 0, E_INVALIDARG, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(StandInCreateDevice, RefusesWhatTheStandInCannotMake) {
  struct Case {
    const char* name;
    D3D_DRIVER_TYPE driver_type;
    HMODULE software;
    UINT sdk_version;
    HRESULT expected;
  };
  // A non-null module handle; the cases need one only to show that the hardware driver refuses it.
  HMODULE const some_module = reinterpret_cast<HMODULE>(0x10000);
  const Case cases[] = {
      {"another SDK version", D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_SDK_VERSION + 1, E_INVALIDARG},
      {"a software module with the hardware driver", D3D_DRIVER_TYPE_HARDWARE, some_module, D3D11_SDK_VERSION,
       E_INVALIDARG},
      {"the software driver without a module", D3D_DRIVER_TYPE_SOFTWARE, nullptr, D3D11_SDK_VERSION,
       E_INVALIDARG},
      {"no software rasteriser", D3D_DRIVER_TYPE_WARP, nullptr, D3D11_SDK_VERSION, DXGI_ERROR_UNSUPPORTED},
      {"no reference rasteriser", D3D_DRIVER_TYPE_REFERENCE, nullptr, D3D11_SDK_VERSION,
       DXGI_ERROR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both outputs start as non-null sentinels, so the checks below prove a refused call writes
    // null to each; the context is asked for though the feature-level output is not.
    ID3D11Device* device = reinterpret_cast<ID3D11Device*>(0x1);
    ID3D11DeviceContext* context = reinterpret_cast<ID3D11DeviceContext*>(0x1);
    EXPECT_EQ(D3D11CreateDevice(nullptr, c.driver_type, c.software, 0, nullptr, 0, c.sdk_version, &device,
                                nullptr, &context),
              c.expected);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(context, nullptr);
  }
}

TEST_F(StandInCreateDevice, AScriptedFailureHitsTheNamedAdapterOrTheCallWithoutOne) {
  // One script targets the second adapter, the other calls made with no adapter; each fires once,
  // as the repeats at the end show.
  winsim::FailCall("D3D11CreateDevice", static_cast<std::uint32_t>(DXGI_ERROR_DEVICE_REMOVED),
                   {.target = winsim::TargetOf(adapters_[1].Get())});
  winsim::FailCall("D3D11CreateDevice", static_cast<std::uint32_t>(E_OUTOFMEMORY),
                   {.target = winsim::kNoAdapterTarget});
  ComPtr<ID3D11Device> device;
  // The first adapter is not targeted, so its call succeeds.
  EXPECT_EQ(CreateOn(adapters_[0].Get(), device), S_OK);
  EXPECT_EQ(CreateOn(adapters_[1].Get(), device), DXGI_ERROR_DEVICE_REMOVED);
  // CreateOn released the device from the first call before this one failed, so nothing is left.
  EXPECT_FALSE(device);
  EXPECT_EQ(CreateOn(nullptr, device), E_OUTOFMEMORY);
  EXPECT_EQ(CreateOn(adapters_[1].Get(), device), S_OK);
  EXPECT_EQ(CreateOn(nullptr, device), S_OK);
}

TEST_F(StandInCreateDevice, TheDevicesDxgiCallsCanBeScriptedAndItsPriorityRead) {
  ComPtr<ID3D11Device> device;
  ASSERT_EQ(CreateOn(adapters_[0].Get(), device), S_OK);
  ComPtr<IDXGIDevice> dxgi_device;
  ASSERT_EQ(device.As(&dxgi_device), S_OK);
  EXPECT_EQ(winsim::GpuThreadPriorityOf(device.Get()), 0);
  ASSERT_EQ(dxgi_device->SetGPUThreadPriority(7), S_OK);
  EXPECT_EQ(winsim::GpuThreadPriorityOf(device.Get()), 7);
  EXPECT_EQ(winsim::GpuThreadPriorityOf(nullptr), std::nullopt);

  winsim::FailCall("IDXGIDevice::GetAdapter", static_cast<std::uint32_t>(E_FAIL),
                   {.target = winsim::TargetOf(device.Get())});
  winsim::FailCall("IDXGIDevice::SetGPUThreadPriority", static_cast<std::uint32_t>(E_ACCESSDENIED),
                   {.target = winsim::TargetOf(device.Get())});
  IDXGIAdapter* adapter = reinterpret_cast<IDXGIAdapter*>(0x1);
  EXPECT_EQ(dxgi_device->GetAdapter(&adapter), E_FAIL);
  EXPECT_EQ(adapter, nullptr);
  EXPECT_EQ(dxgi_device->SetGPUThreadPriority(1), E_ACCESSDENIED);
  EXPECT_EQ(winsim::GpuThreadPriorityOf(device.Get()), 7);
}

// Only the context is asked for; the device is reached through it, and the count of one shows
// GetDevice did not make a second device.
TEST_F(StandInCreateDevice, AContextAloneCanBeAskedFor) {
  ComPtr<ID3D11DeviceContext> context;
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                              nullptr, nullptr, context.GetAddressOf()),
            S_OK);
  ComPtr<ID3D11Device> device;
  context->GetDevice(device.GetAddressOf());
  EXPECT_TRUE(device);
  EXPECT_EQ(winsim::CountLiveD3D11Objects().devices, 1);
}

}  // namespace
