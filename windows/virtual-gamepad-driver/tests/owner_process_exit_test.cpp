// A host process that ends without closing its handles: Windows closes them in its rundown, the bus's
// cleanup unplugs that process's pads, and their class driver sees them go. Other processes keep theirs.

#include <gtest/gtest.h>
#include <platform/sim/kmdf_xusb_class_driver.h>
#include <platform/sim/win32_control.h>

#include <chrono>
#include <mutex>

#include "gamepad_bus_fixture.h"

namespace gamepad_test {
namespace {

using namespace std::chrono_literals;

constexpr std::u16string_view kClassDriverId = u"USB\\MS_COMP_XUSB10";

// The class driver is attached by the test; Plug and Play tells it when a pad goes.
class OwnerProcessExitTest : public GamepadBusTest {
 protected:
  void SetUp() override {
    GamepadBusTest::SetUp();
    winsim::kmdf::RegisterFunctionDriver(kClassDriverId, nullptr, [this](WDFDEVICE pad) {
      {
        std::lock_guard lock(mutex_);
        removed_.push_back(pad);
      }
      winsim::kmdf::DetachXusbClassDriver(pad);
    });
  }
  void TearDown() override {
    for (HANDLE handle : handles_) CloseHandle(handle);
    handles_.clear();
    winsim::kmdf::WaitForPlugAndPlay();
    winsim::kmdf::UnregisterFunctionDriver(kClassDriverId);
    GamepadBusTest::TearDown();
  }

  // Plugs a pad in on a handle the process owns.
  HANDLE PlugInPadOf(winsim::SimulatedProcessId process) {
    HANDLE handle = nullptr;
    {
      winsim::ActingAsProcess acting(process);
      handle = PlugInPad();
    }
    return handle;
  }

  std::vector<WDFDEVICE> Removed() {
    std::lock_guard lock(mutex_);
    return removed_;
  }

  std::mutex mutex_;
  std::vector<WDFDEVICE> removed_;
};

TEST_F(OwnerProcessExitTest, EndingAProcessUnplugsItsPadsOnly) {
  const winsim::SimulatedProcessId ending = winsim::StartSimulatedProcess();
  const winsim::SimulatedProcessId staying = winsim::StartSimulatedProcess();
  HANDLE ending_handle = PlugInPadOf(ending);
  HANDLE staying_handle = PlugInPadOf(staying);
  const auto pads = Pads();
  ASSERT_EQ(pads.size(), 2u);
  std::vector<std::shared_ptr<winsim::kmdf::XusbClassDriver>> class_drivers;
  for (const auto& pad : pads) {
    ASSERT_EQ(winsim::kmdf::AttachXusbClassDriver(pad.device), STATUS_SUCCESS);
    class_drivers.push_back(winsim::kmdf::XusbClassDriverOf(pad.device));
    ASSERT_TRUE(Eventually([&] { return class_drivers.back()->Reading(0x81); }));
  }

  // The ending process's handle is gone with it; nothing else may close it.
  std::erase(handles_, ending_handle);
  EXPECT_EQ(winsim::EndSimulatedProcess(ending), 1u);
  const auto left = Pads();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].instance_id, u"QUORV-00000002");
  EXPECT_EQ(QuorvXusbGetBusContext(bus_)->PadCount, 1);
  EXPECT_EQ(Removed(), std::vector<WDFDEVICE>{pads[0].device});
  EXPECT_FALSE(class_drivers[0]->Reading(0x81));

  const XUSB_REPORT report{0x0001, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(Report(staying_handle, report), STATUS_SUCCESS);
  const auto delivered = class_drivers[1]->NextReport(5s);
  ASSERT_TRUE(delivered.has_value());
  EXPECT_EQ(std::memcmp(delivered->data() + 2, &report, sizeof(report)), 0);
}

}  // namespace
}  // namespace gamepad_test
