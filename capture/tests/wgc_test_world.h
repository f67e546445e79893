#pragma once

#include <platform/sim/call_script.h>
#include <platform/sim/winrt_control.h>
#include <platform/sim/world.h>

#include <gtest/gtest.h>

namespace quorv::capture {

// Two small monitors on one adapter, so that pictures are cheap: the primary one and a second one.
inline constexpr int kPrimaryWidth = 64;
inline constexpr int kPrimaryHeight = 48;
inline constexpr int kSecondWidth = 32;
inline constexpr int kSecondHeight = 16;

inline winsim::World two_monitor_world() {
  winsim::World world = winsim::DefaultWorld();
  auto& outputs = world.adapters.at(0).outputs;
  outputs.at(0).desktop = {0, 0, kPrimaryWidth, kPrimaryHeight};
  winsim::WorldOutput second = outputs.at(0);
  second.device_name = "\\\\.\\DISPLAY2";
  second.desktop = {kPrimaryWidth, 0, kPrimaryWidth + kSecondWidth, kSecondHeight};
  second.primary = false;
  outputs.push_back(second);
  world.windows.at(0).rect = {0, 0, kPrimaryWidth, kPrimaryHeight};
  return world;
}

// The world above with a paused screen: frames come only when a test advances it. Everything is put back
// afterwards, and no capture object may be left.
class WgcCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::SetWorld(two_monitor_world());
    winsim::PauseScreen();
  }
  void TearDown() override {
    winsim::ClearCallScripts();
    winsim::ResetScreen();
    winsim::SetWorld(winsim::DefaultWorld());
    EXPECT_EQ(winsim::CountLiveCaptureObjects(), winsim::CaptureLiveObjects{});
  }
};

}  // namespace quorv::capture
