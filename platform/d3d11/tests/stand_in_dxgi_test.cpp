// Adapters and outputs of the stand-in are those of its world (platform/sim/world.h).

#include <gtest/gtest.h>

#include <string>

#include "d3d11_test_support.h"
#include "platform/d3d11.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"
#include "platform/sim/world.h"
#include "stand_in_test_world.h"

namespace {

using namespace d3d11_testing;

// std::u16string's constructor takes const char16_t*, so WCHAR is char16_t here. The copy stops at
// the first null, which leaves the unused tail of a fixed field out of the comparison.
std::u16string Text(const WCHAR* text) {
  return std::u16string(text);
}

class StandInDxgi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{});
    winsim::SetWorld(TwoAdapterWorld());
  }
  void TearDown() override {
    winsim::ClearCallScripts();
    winsim::SetWorld(winsim::DefaultWorld());
    EXPECT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{}) << "a DXGI object leaked";
  }
};

TEST_F(StandInDxgi, DescribesTheWorldsAdapters) {
  const auto factory = CreateFactory();
  const auto adapters = EnumerateAdapters(factory.Get());
  ASSERT_EQ(adapters.size(), 2u);
  // Both enumerated adapters are live while the vector holds them.
  EXPECT_EQ(winsim::CountLiveD3D11Objects().adapters, 2);
  struct Expected {
    std::u16string description;
    UINT vendor;
    UINT device;
    LUID luid;
  };
  // Expected values are in enumeration order. Each luid is {LowPart, HighPart}, compared whole by
  // SameLuid. The second description carries a non-ASCII letter to check that it survives into the
  // WCHAR field.
  const Expected expected[] = {{u"First stand-in adapter", 0x10DE, 0x2204, {70001, 0}},
                               {u"Second stand-in adapter \u00FC", 0x8086, 0x4680, {0x80000001, -2}}};
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    SCOPED_TRACE(i);
    ComPtr<IDXGIAdapter2> adapter;
    ASSERT_EQ(adapters[i].As(&adapter), S_OK);
    DXGI_ADAPTER_DESC2 desc{};
    ASSERT_EQ(adapter->GetDesc2(&desc), S_OK);
    EXPECT_EQ(Text(desc.Description), expected[i].description);
    EXPECT_EQ(desc.VendorId, expected[i].vendor);
    EXPECT_EQ(desc.DeviceId, expected[i].device);
    EXPECT_TRUE(SameLuid(desc.AdapterLuid, expected[i].luid));
    EXPECT_GT(desc.DedicatedVideoMemory, 0u);
    EXPECT_EQ(desc.Flags, static_cast<UINT>(DXGI_ADAPTER_FLAG_NONE)) << "a hardware adapter";
  }
}

TEST_F(StandInDxgi, DescribesEachOutputWithTheMonitorHandleEveryAreaUses) {
  const auto factory = CreateFactory();
  const auto adapters = EnumerateAdapters(factory.Get());
  ASSERT_EQ(adapters.size(), 2u);
  struct Expected {
    std::size_t adapter;
    std::size_t output;
    std::u16string name;
    RECT desktop;
    BOOL attached;
  };
  // Places are in enumeration order. The second adapter has two outputs, and the second of them is
  // detached and lies left of the origin, so its desktop rectangle has a negative left.
  const Expected expected[] = {
      {0, 0, u"\\\\.\\DISPLAY1", {0, 0, 2560, 1440}, TRUE},
      {1, 0, u"\\\\.\\DISPLAY2", {2560, 0, 4480, 1080}, TRUE},
      {1, 1, u"\\\\.\\DISPLAY3", {-1920, 0, 0, 1080}, FALSE},
  };
  std::vector<std::vector<ComPtr<IDXGIOutput>>> outputs;
  for (const auto& adapter : adapters) outputs.push_back(EnumerateOutputs(adapter.Get()));
  ASSERT_EQ(outputs[0].size(), 1u);
  ASSERT_EQ(outputs[1].size(), 2u);
  for (const Expected& e : expected) {
    SCOPED_TRACE(testing::Message() << "adapter " << e.adapter << " output " << e.output);
    DXGI_OUTPUT_DESC desc{};
    ASSERT_EQ(outputs[e.adapter][e.output]->GetDesc(&desc), S_OK);
    EXPECT_EQ(Text(desc.DeviceName), e.name);
    EXPECT_EQ(desc.DesktopCoordinates.left, e.desktop.left);
    EXPECT_EQ(desc.DesktopCoordinates.top, e.desktop.top);
    EXPECT_EQ(desc.DesktopCoordinates.right, e.desktop.right);
    EXPECT_EQ(desc.DesktopCoordinates.bottom, e.desktop.bottom);
    EXPECT_EQ(desc.AttachedToDesktop, e.attached);
    EXPECT_EQ(desc.Rotation, DXGI_MODE_ROTATION_IDENTITY);
    // The monitor value is looked up by world place {adapter, output}; it must be non-zero and the
    // same handle the output reports.
    const std::uintptr_t monitor = winsim::WorldMonitorValue({e.adapter, e.output});
    EXPECT_NE(monitor, 0u);
    EXPECT_EQ(desc.Monitor, reinterpret_cast<HMONITOR>(monitor));
  }
}

TEST_F(StandInDxgi, ListsThePrimaryDesktopsAdapterAndOutputFirst) {
  winsim::World world = TwoAdapterWorld();
  // The first adapter's output gives up the primary desktop and moves left of the origin, while
  // the second adapter's detached output becomes active, primary and placed at the origin.
  world.adapters[0].outputs[0].primary = false;
  world.adapters[0].outputs[0].desktop = {-2560, 0, 0, 1440};
  world.adapters[1].outputs[1].primary = true;
  world.adapters[1].outputs[1].active = true;
  world.adapters[1].outputs[1].desktop = {0, 0, 1920, 1080};
  winsim::SetWorld(world);

  const auto factory = CreateFactory();
  const auto adapters = EnumerateAdapters(factory.Get());
  ASSERT_EQ(adapters.size(), 2u);
  DXGI_ADAPTER_DESC1 first{};
  ASSERT_EQ(adapters[0]->GetDesc1(&first), S_OK);
  // 0x8086 is the second world adapter's vendor in the table of the test above, so the adapter
  // that now drives the primary desktop is listed first.
  EXPECT_EQ(first.VendorId, 0x8086u) << "the adapter that drives the primary desktop";
  const auto outputs = EnumerateOutputs(adapters[0].Get());
  ASSERT_EQ(outputs.size(), 2u);
  // Its outputs follow the same rule: DISPLAY3, now primary, comes before DISPLAY2. The world
  // places stay {1, 1} and {1, 0}, because enumeration order does not change where an output sits
  // in the world.
  const std::u16string expected_names[] = {u"\\\\.\\DISPLAY3", u"\\\\.\\DISPLAY2"};
  const winsim::WorldOutputPlace expected_places[] = {{1, 1}, {1, 0}};
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    DXGI_OUTPUT_DESC desc{};
    ASSERT_EQ(outputs[i]->GetDesc(&desc), S_OK);
    EXPECT_EQ(Text(desc.DeviceName), expected_names[i]);
    EXPECT_EQ(desc.Monitor, reinterpret_cast<HMONITOR>(winsim::WorldMonitorValue(expected_places[i])));
  }
}

TEST_F(StandInDxgi, ALongAdapterDescriptionIsCutToFitItsField) {
  winsim::World world = TwoAdapterWorld();
  // 126 letters, then a character outside the basic plane: its surrogate pair would straddle the end.
  world.adapters[0].description = std::string(126, 'a') + "\xF0\x9F\x98\x80";
  winsim::SetWorld(world);
  const auto factory = CreateFactory();
  ComPtr<IDXGIAdapter1> adapter;
  ASSERT_EQ(factory->EnumAdapters1(0, adapter.GetAddressOf()), S_OK);
  DXGI_ADAPTER_DESC1 desc{};
  ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
  // The description field holds 128 WCHARs including its terminating null. 126 letters plus a
  // two-unit surrogate pair fill all 128 units and leave no room for the null, so the whole
  // character is dropped rather than half of it.
  EXPECT_EQ(Text(desc.Description), std::u16string(126, u'a'));
}

TEST_F(StandInDxgi, AWorldWithoutAdaptersHasNone) {
  winsim::World world = TwoAdapterWorld();
  world.adapters.clear();
  winsim::SetWorld(world);
  const auto factory = CreateFactory();
  // A factory over an empty world lists no adapter at all.
  EXPECT_TRUE(EnumerateAdapters(factory.Get()).empty());
}

TEST_F(StandInDxgi, ScriptedFailuresHitTheNamedObject) {
  const auto factory = CreateFactory();
  const auto adapters = EnumerateAdapters(factory.Get());
  ASSERT_EQ(adapters.size(), 2u);
  // Both scripts target the second adapter, and each fires once on its named call.
  winsim::FailCall("IDXGIAdapter::EnumOutputs", static_cast<std::uint32_t>(E_OUTOFMEMORY),
                   {.target = winsim::TargetOf(adapters[1].Get())});
  winsim::FailCall("IDXGIAdapter2::GetDesc2", static_cast<std::uint32_t>(E_FAIL),
                   {.target = winsim::TargetOf(adapters[1].Get())});
  ComPtr<IDXGIOutput> output;
  // The first adapter is not targeted, so its EnumOutputs still succeeds.
  EXPECT_EQ(adapters[0]->EnumOutputs(0, output.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(adapters[1]->EnumOutputs(0, output.ReleaseAndGetAddressOf()), E_OUTOFMEMORY);
  EXPECT_FALSE(output);
  EXPECT_EQ(adapters[1]->EnumOutputs(0, output.ReleaseAndGetAddressOf()), S_OK) << "the script fired once";

  ComPtr<IDXGIAdapter2> second;
  ASSERT_EQ(adapters[1].As(&second), S_OK);
  DXGI_ADAPTER_DESC2 desc{};
  // The GetDesc2 script is still waiting, since only the EnumOutputs script was used up above.
  EXPECT_EQ(second->GetDesc2(&desc), E_FAIL);

  // Without a target the script hits the next factory creation, and the refused call leaves its
  // output empty.
  winsim::FailCall("CreateDXGIFactory1", static_cast<std::uint32_t>(E_ACCESSDENIED));
  ComPtr<IDXGIFactory1> refused;
  EXPECT_EQ(CreateDXGIFactory1(IID_PPV_ARGS(refused.GetAddressOf())), E_ACCESSDENIED);
  EXPECT_FALSE(refused);
}

}  // namespace
