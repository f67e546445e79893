/*
 * Starts the sample bus driver and adds one device under the bus hardware ID before each test. It
 * then keeps that device and its default child list. plug and unplug report children by serial
 * through that list, and child_serials reads back the serials of the children that exist. TearDown
 * first lifts any creation hold, so a child creation blocked in the driver cannot stall
 * StopDriver, then empties the event log for the next test.
 */
#pragma once

// Starts the sample bus driver with its bus device for each test, and reports its children the way the
// bus driver itself does.

#include <gtest/gtest.h>
#include <platform/sim/kmdf_control.h>

#include <string>
#include <vector>

#include "bus_driver.h"
#include "bus_public.h"

namespace kmdf_test {

inline constexpr std::u16string_view kBusService = u"QuorvSampleBus";

// The header's size is the whole description, as the child list needs in order to copy the serial
// along with the header.
inline SAMPLE_BUS_CHILD_DESCRIPTION child_description(ULONG serial) {
  SAMPLE_BUS_CHILD_DESCRIPTION description;
  WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER_INIT(&description.Header, sizeof(description));
  description.Serial = serial;
  return description;
}

class SampleBusTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(winsim::kmdf::StartDriver(kBusService, SampleBusDriverEntry), STATUS_SUCCESS);
    ASSERT_EQ(winsim::kmdf::AddDevice(kBusService, {sample_bus_probe::kBusHardwareId}), STATUS_SUCCESS);
    // at(0) throws if adding the device produced none.
    bus_ = winsim::kmdf::Devices(kBusService).at(0);
    children_ = WdfFdoGetDefaultChildList(bus_);
    ASSERT_NE(children_, nullptr);
  }
  void TearDown() override {
    sample_bus_probe::HoldCreation(false);
    winsim::kmdf::StopDriver(kBusService);
    sample_bus_probe::TakeEvents();
  }

  // A serial already present compares equal, so plugging it again updates that child instead of
  // adding one.
  NTSTATUS plug(ULONG serial) {
    auto description = child_description(serial);
    return WdfChildListAddOrUpdateChildDescriptionAsPresent(children_, &description.Header, nullptr);
  }
  NTSTATUS unplug(ULONG serial) {
    auto description = child_description(serial);
    return WdfChildListUpdateChildDescriptionAsMissing(children_, &description.Header);
  }
  // Serials come back in the order ChildDevices lists the children, read from each child's device
  // context.
  std::vector<ULONG> child_serials() {
    std::vector<ULONG> serials;
    for (const auto& child : winsim::kmdf::ChildDevices(bus_)) {
      serials.push_back(SampleBusGetChildContext(child.device)->Serial);
    }
    return serials;
  }

  WDFDEVICE bus_ = nullptr;
  WDFCHILDLIST children_ = nullptr;
};

}  // namespace kmdf_test
