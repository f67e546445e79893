// What other drivers get from a bus's children: driver-defined interfaces through Plug and Play's query,
// and function drivers bound to a child's IDs.

#include "sample_bus_fixture.h"

namespace {

using Events = std::vector<std::string>;

// Adds a helper that plugs a child and returns the device that Plug and Play made for it.
class ChildBindingTest : public kmdf_test::SampleBusTest {
 protected:
  // This uses EXPECT rather than ASSERT because gtest's ASSERT macros work only in functions that
  // return void. It returns the last of the bus's child devices, or null when the list is empty.
  WDFDEVICE plugged_child(ULONG serial) {
    EXPECT_EQ(plug(serial), STATUS_SUCCESS);
    winsim::kmdf::WaitForPlugAndPlay();
    const auto children = winsim::kmdf::ChildDevices(bus_);
    return children.empty() ? nullptr : children.back().device;
  }
};

// Four queries on the same child: the full table succeeds; a size of only INTERFACE gives
// STATUS_INVALID_PARAMETER; version 2 and a GUID the child does not offer (the bus's own interface
// GUID) both give STATUS_NOT_SUPPORTED.
TEST_F(ChildBindingTest, QueryInterfaceHandsOutTheChildsTableAndReferencesIt) {
  const WDFDEVICE child = plugged_child(11);
  ASSERT_NE(child, nullptr);
  struct Case {
    const char* name;
    GUID type;
    USHORT size, version;
    NTSTATUS status;
  };
  const GUID unknown = GUID_DEVINTERFACE_SAMPLE_BUS;
  const Case cases[] = {
      {"the table", GUID_SAMPLE_CHILD_SERIAL_INTERFACE, sizeof(SAMPLE_CHILD_SERIAL_INTERFACE), 1,
       STATUS_SUCCESS},
      {"a smaller table", GUID_SAMPLE_CHILD_SERIAL_INTERFACE, sizeof(INTERFACE), 1, STATUS_INVALID_PARAMETER},
      {"a newer version", GUID_SAMPLE_CHILD_SERIAL_INTERFACE, sizeof(SAMPLE_CHILD_SERIAL_INTERFACE), 2,
       STATUS_NOT_SUPPORTED},
      {"an interface not offered", unknown, sizeof(SAMPLE_CHILD_SERIAL_INTERFACE), 1, STATUS_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is zeroed on each pass, so a failed query can be seen to leave GetSerial null.
    SAMPLE_CHILD_SERIAL_INTERFACE table{};
    // The count is read before each query: a success has to add exactly one reference and a
    // failure none.
    const LONG references = sample_bus_probe::InterfaceReferences();
    EXPECT_EQ(winsim::kmdf::QueryInterface(child, c.type, &table.InterfaceHeader, c.size, c.version),
              c.status);
    if (c.status != STATUS_SUCCESS) {
      EXPECT_EQ(table.GetSerial, nullptr);
      EXPECT_EQ(sample_bus_probe::InterfaceReferences(), references);
      continue;
    }
    EXPECT_EQ(table.InterfaceHeader.Size, sizeof(SAMPLE_CHILD_SERIAL_INTERFACE));
    ASSERT_NE(table.GetSerial, nullptr);
    // GetSerial takes the header's Context and returns the serial the child was plugged with, 11.
    EXPECT_EQ(table.GetSerial(table.InterfaceHeader.Context), 11u);
    EXPECT_EQ(sample_bus_probe::InterfaceReferences(), references + 1);
    // The caller owns the reference that the query took and drops it through the table's own
    // InterfaceDereference, which brings the count back to where it started.
    table.InterfaceHeader.InterfaceDereference(table.InterfaceHeader.Context);
    EXPECT_EQ(sample_bus_probe::InterfaceReferences(), references);
  }
}

// The compatible-ID driver is registered first and the hardware-ID driver second. The hardware ID
// is given in lower case, yet the test expects it to match child 12, whose device ID is
// SAMPLEBUS\VID_1234&PID_000C.
TEST_F(ChildBindingTest, AFunctionDriverHearsOfItsChildrensStartAndRemoval) {
  // The child's hardware ID outranks its compatible ID, whichever was registered first.
  const std::u16string hardware_id = u"samplebus\\vid_1234&pid_000c";
  winsim::kmdf::RegisterFunctionDriver(
      u"SAMPLEBUS\\Generic", [](WDFDEVICE) { sample_bus_probe::Record("generic started"); },
      [](WDFDEVICE) { sample_bus_probe::Record("generic removing"); });
  winsim::kmdf::RegisterFunctionDriver(
      hardware_id,
      [](WDFDEVICE device) {
        sample_bus_probe::Record("specific started " +
                                 std::to_string(SampleBusGetChildContext(device)->Serial));
      },
      [](WDFDEVICE device) {
        // The device still works while its driver is told it goes.
        sample_bus_probe::Record("specific removing " +
                                 std::to_string(SampleBusGetChildContext(device)->Serial));
      });
  // Child 12 matches the hardware ID, so only the specific driver starts for it; child 13
  // (PID_000D) matches only the shared compatible ID, so it gets the generic driver.
  ASSERT_NE(plugged_child(12), nullptr);
  ASSERT_NE(plugged_child(13), nullptr);
  // Only child 12 is unplugged: its driver hears of the removal before the child's cleanup, and
  // child 13 records no removal.
  ASSERT_EQ(unplug(12), STATUS_SUCCESS);
  winsim::kmdf::WaitForPlugAndPlay();
  EXPECT_EQ(sample_bus_probe::TakeEvents(),
            (Events{"specific started 12", "generic started", "specific removing 12", "child cleanup 12"}));
  winsim::kmdf::UnregisterFunctionDriver(hardware_id);
  winsim::kmdf::UnregisterFunctionDriver(u"SAMPLEBUS\\Generic");
}

// Child 14 is already started when a driver for its compatible ID SAMPLEBUS\Class_FF is
// registered, and the driver starts on it anyway.
TEST_F(ChildBindingTest, AFunctionDriverRegisteredLaterBindsToStartedChildren) {
  ASSERT_NE(plugged_child(14), nullptr);
  winsim::kmdf::RegisterFunctionDriver(
      u"SAMPLEBUS\\Class_FF", [](WDFDEVICE) { sample_bus_probe::Record("started"); },
      [](WDFDEVICE) { sample_bus_probe::Record("removing"); });
  // Stopping the bus driver removes the child, so the bound driver hears "removing" before the
  // child's cleanup, and the bus cleans up last.
  winsim::kmdf::StopDriver(kmdf_test::kBusService);
  winsim::kmdf::UnregisterFunctionDriver(u"SAMPLEBUS\\Class_FF");
  EXPECT_EQ(sample_bus_probe::TakeEvents(),
            (Events{"started", "removing", "child cleanup 14", "bus cleanup"}));
}

}  // namespace
