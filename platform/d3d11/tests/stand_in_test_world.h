#pragma once

// The machine the stand-in's DXGI and device tests script: two adapters, the second driving two monitors,
// one of them switched off.

#include "platform/sim/world.h"

namespace d3d11_testing {

inline winsim::World TwoAdapterWorld() {
  winsim::World world;
  world.adapters = {
      winsim::WorldAdapter{.description = "First stand-in adapter",
                           .vendor_id = 0x10DE,
                           .device_id = 0x2204,
                           .luid_low = 70001,
                           .luid_high = 0,
                           .outputs = {winsim::WorldOutput{.device_name = "\\\\.\\DISPLAY1",
                                                           .desktop = {0, 0, 2560, 1440},
                                                           .refresh_hz = 144,
                                                           .primary = true}}},
      winsim::WorldAdapter{
          .description = "Second stand-in adapter \xC3\xBC",  // an u-umlaut: one UTF-16 unit of two bytes
          .vendor_id = 0x8086,
          .device_id = 0x4680,
          .luid_low = 0x80000001,
          .luid_high = -2,
          .outputs = {winsim::WorldOutput{.device_name = "\\\\.\\DISPLAY2", .desktop = {2560, 0, 4480, 1080}},
                      winsim::WorldOutput{.device_name = "\\\\.\\DISPLAY3",
                                          .desktop = {-1920, 0, 0, 1080},
                                          .active = false}}},
  };
  world.console_session = 1;
  return world;
}

}  // namespace d3d11_testing
