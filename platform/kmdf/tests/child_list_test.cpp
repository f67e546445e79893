// A bus driver's children: reporting them through the child list, Plug and Play creating and removing
// their devices on its own thread, their identity as Device Manager shows it, and finding them again.

#include <platform/owned_handle.h>
#include <platform/wdmguid.h>

#include <thread>

#include "io_helpers.h"
#include "sample_bus_fixture.h"

namespace {

using ChildListTest = kmdf_test::SampleBusTest;
using Events = std::vector<std::string>;

// A child's identity comes from its serial: the PID takes four hex digits, the instance ID eight,
// and the description decimal; for example 0x2A gives PID_002A, CHILD-0000002A and "Sample Child
// 42".
TEST_F(ChildListTest, PlugAndPlayGivesEachPresentChildItsIdentity) {
  ASSERT_EQ(plug(7), STATUS_SUCCESS);
  ASSERT_EQ(plug(0x2A), STATUS_SUCCESS);
  // Devices are made on Plug and Play's thread, so without this wait ChildDevices could return
  // fewer than two.
  winsim::kmdf::WaitForPlugAndPlay();
  const auto children = winsim::kmdf::ChildDevices(bus_);
  ASSERT_EQ(children.size(), 2u);
  struct Expected {
    ULONG serial;
    std::u16string device_id, instance_id, description;
  };
  const Expected expected[] = {
      {7, u"SAMPLEBUS\\VID_1234&PID_0007", u"CHILD-00000007", u"Sample Child 7"},
      {0x2A, u"SAMPLEBUS\\VID_1234&PID_002A", u"CHILD-0000002A", u"Sample Child 42"},
  };
  // The index into expected assumes ChildDevices lists children in the order they were plugged.
  for (size_t i = 0; i < children.size(); ++i) {
    const auto& child = children[i];
    SCOPED_TRACE(expected[i].serial);
    EXPECT_EQ(SampleBusGetChildContext(child.device)->Serial, expected[i].serial);
    EXPECT_EQ(child.device_id, expected[i].device_id);
    // Each child has a single hardware ID, equal to its device ID, and two compatible IDs, the
    // class one first.
    EXPECT_EQ(child.hardware_ids, std::vector<std::u16string>{expected[i].device_id});
    EXPECT_EQ(child.compatible_ids,
              (std::vector<std::u16string>{u"SAMPLEBUS\\Class_FF", u"SAMPLEBUS\\Generic"}));
    EXPECT_EQ(child.instance_id, expected[i].instance_id);
    EXPECT_EQ(child.description, expected[i].description) << "the default locale's text";
    EXPECT_EQ(child.location, u"Sample Bus");
    EXPECT_EQ(child.default_locale, 0x409u);
    EXPECT_EQ(child.device_type, FILE_DEVICE_UNKNOWN);
    EXPECT_EQ(child.pnp_capabilities.Removable, WdfTrue);
    EXPECT_EQ(child.pnp_capabilities.UniqueID, WdfTrue);
    EXPECT_EQ(child.pnp_capabilities.SurpriseRemovalOK, WdfTrue);
    EXPECT_EQ(child.pnp_capabilities.LockSupported, WdfUseDefault);
    // Address and UINumber both carry the serial.
    EXPECT_EQ(child.pnp_capabilities.Address, expected[i].serial);
    EXPECT_EQ(child.pnp_capabilities.UINumber, expected[i].serial);
    EXPECT_EQ(child.power_capabilities.DeviceD1, WdfTrue);
    EXPECT_EQ(child.power_capabilities.WakeFromD0, WdfUseDefault);
    // The array is indexed by SYSTEM_POWER_STATE: Unspecified maps to PowerDeviceMaximum, Working
    // to D0, the three sleep states and Hibernate to D2, and Shutdown to D3.
    const DEVICE_POWER_STATE states[PowerSystemMaximum] = {PowerDeviceMaximum, PowerDeviceD0, PowerDeviceD2,
                                                           PowerDeviceD2,      PowerDeviceD2, PowerDeviceD2,
                                                           PowerDeviceD3};
    EXPECT_TRUE(std::equal(std::begin(states), std::end(states), child.power_capabilities.DeviceState));
    EXPECT_EQ(child.power_capabilities.DeviceWake, PowerDeviceMaximum);
    ASSERT_TRUE(child.has_bus_information);
    EXPECT_EQ(child.bus_information.BusTypeGuid, GUID_BUS_TYPE_USB);
    EXPECT_EQ(child.bus_information.LegacyBusType, PNPBus);
    EXPECT_EQ(child.bus_information.BusNumber, 0u);
  }
  // The interface path joins device ID, instance ID and the interface GUID with '#'; the test
  // checks only the first path's prefix.
  const auto paths = winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_SAMPLE_CHILD);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_TRUE(paths[0].starts_with(u"\\\\?\\SAMPLEBUS#VID_1234&PID_0007#CHILD-00000007#{9b6c0e27-"));
}

// Reporting a present serial again gives STATUS_OBJECT_NAME_EXISTS; unplugging a serial that was
// never plugged, or one already reported missing, gives STATUS_NO_SUCH_DEVICE.
TEST_F(ChildListTest, ReportsOfPresentAndMissingChildrenAreChecked) {
  ASSERT_EQ(plug(5), STATUS_SUCCESS);
  winsim::kmdf::WaitForPlugAndPlay();
  EXPECT_EQ(plug(5), STATUS_OBJECT_NAME_EXISTS);
  EXPECT_EQ(unplug(6), STATUS_NO_SUCH_DEVICE);
  EXPECT_EQ(unplug(5), STATUS_SUCCESS);
  EXPECT_EQ(unplug(5), STATUS_NO_SUCH_DEVICE) << "already reported missing";
  // A serial reported missing can be reported present again at once; it is a new child.
  EXPECT_EQ(plug(5), STATUS_SUCCESS);
  // The description's own size field is checked: child 8, which declares 4 bytes, is refused and
  // never added.
  auto wrong_size = kmdf_test::child_description(8);
  wrong_size.Header.IdentificationDescriptionSize = 4;
  EXPECT_EQ(WdfChildListAddOrUpdateChildDescriptionAsPresent(children_, &wrong_size.Header, nullptr),
            STATUS_INVALID_PARAMETER);
  // After Plug and Play runs, the first child 5 has been removed and a new one made, so serial 5
  // is listed but only one cleanup was recorded.
  winsim::kmdf::WaitForPlugAndPlay();
  EXPECT_EQ(child_serials(), std::vector<ULONG>{5});
  EXPECT_EQ(sample_bus_probe::TakeEvents(), Events{"child cleanup 5"}) << "the first child 5 went";
}

// While creation is held, the reported child 3 has no device yet, so retrieving it returns null
// with WdfChildListRetrieveDeviceNotYetCreated.
TEST_F(ChildListTest, AChildIsPendingUntilPlugAndPlayCreatedItsDevice) {
  sample_bus_probe::HoldCreation(true);
  ASSERT_EQ(plug(3), STATUS_SUCCESS);
  auto wanted = kmdf_test::child_description(3);
  WDF_CHILD_RETRIEVE_INFO info;
  WDF_CHILD_RETRIEVE_INFO_INIT(&info, &wanted.Header);
  EXPECT_EQ(WdfChildListRetrievePdo(children_, &info), nullptr);
  EXPECT_EQ(info.Status, WdfChildListRetrieveDeviceNotYetCreated);

  struct Case {
    ULONG flags;
    NTSTATUS status;
  };
  // A pending child is skipped by an iteration of present children (STATUS_NO_MORE_ENTRIES) but
  // found by pending and all-children iterations, still without a device.
  for (const Case& c :
       {Case{WdfRetrievePresentChildren, STATUS_NO_MORE_ENTRIES},
        Case{WdfRetrievePendingChildren, STATUS_SUCCESS}, Case{WdfRetrieveAllChildren, STATUS_SUCCESS}}) {
    SCOPED_TRACE(c.flags);
    WDF_CHILD_LIST_ITERATOR iterator;
    WDF_CHILD_LIST_ITERATOR_INIT(&iterator, c.flags);
    WdfChildListBeginIteration(children_, &iterator);
    // device starts as the bus and found starts at serial 0, so null and 3 afterwards show that
    // the call wrote both.
    WDFDEVICE device = bus_;
    auto found = kmdf_test::child_description(0);
    WDF_CHILD_RETRIEVE_INFO found_info;
    WDF_CHILD_RETRIEVE_INFO_INIT(&found_info, &found.Header);
    EXPECT_EQ(WdfChildListRetrieveNextDevice(children_, &iterator, &device, &found_info), c.status);
    EXPECT_EQ(device, nullptr);
    if (c.status == STATUS_SUCCESS) {
      EXPECT_EQ(found.Serial, 3u);
      EXPECT_EQ(found_info.Status, WdfChildListRetrieveDeviceNotYetCreated);
    }
    WdfChildListEndIteration(children_, &iterator);
  }

  // Once creation is released and Plug and Play has run, the same description retrieves the
  // child's device; an unknown serial such as 4 gives WdfChildListRetrieveDeviceNoSuchDevice.
  sample_bus_probe::HoldCreation(false);
  winsim::kmdf::WaitForPlugAndPlay();
  const WDFDEVICE device = WdfChildListRetrievePdo(children_, &info);
  EXPECT_EQ(info.Status, WdfChildListRetrieveDeviceSuccess);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(SampleBusGetChildContext(device)->Serial, 3u);
  auto unknown = kmdf_test::child_description(4);
  WDF_CHILD_RETRIEVE_INFO_INIT(&info, &unknown.Header);
  EXPECT_EQ(WdfChildListRetrievePdo(children_, &info), nullptr);
  EXPECT_EQ(info.Status, WdfChildListRetrieveDeviceNoSuchDevice);
}

// Holds nest: after two holds, the plug of 2 and the unplug of 1 both stay unapplied until the
// second release, and then they are applied together.
TEST_F(ChildListTest, HeldPlugAndPlayNeitherCreatesNorRemovesDevicesUntilReleased) {
  ASSERT_EQ(plug(1), STATUS_SUCCESS);
  winsim::kmdf::WaitForPlugAndPlay();
  winsim::kmdf::HoldPlugAndPlay();
  winsim::kmdf::HoldPlugAndPlay();
  EXPECT_EQ(plug(2), STATUS_SUCCESS);
  EXPECT_EQ(unplug(1), STATUS_SUCCESS);
  winsim::kmdf::WaitForPlugAndPlay();
  EXPECT_EQ(child_serials(), std::vector<ULONG>{1});
  winsim::kmdf::ReleasePlugAndPlay();
  winsim::kmdf::WaitForPlugAndPlay();
  EXPECT_EQ(child_serials(), std::vector<ULONG>{1}) << "holds nest";
  winsim::kmdf::ReleasePlugAndPlay();
  winsim::kmdf::WaitForPlugAndPlay();
  EXPECT_EQ(child_serials(), std::vector<ULONG>{2});
}

// While an iteration is open, an unplugged child is reported missing but its device is kept; only
// when every iteration has ended can Plug and Play remove it.
TEST_F(ChildListTest, AnOpenIterationKeepsTheDevicesItRetrieved) {
  for (ULONG serial : {1u, 2u}) ASSERT_EQ(plug(serial), STATUS_SUCCESS);
  winsim::kmdf::WaitForPlugAndPlay();
  WDF_CHILD_LIST_ITERATOR present;
  WDF_CHILD_LIST_ITERATOR_INIT(&present, WdfRetrievePresentChildren);
  WdfChildListBeginIteration(children_, &present);
  std::vector<WDFDEVICE> devices;
  // Retrieval stops at the first status other than success; the retrieve-info pointer may be null.
  for (WDFDEVICE device;
       WdfChildListRetrieveNextDevice(children_, &present, &device, nullptr) == STATUS_SUCCESS;) {
    devices.push_back(device);
  }
  ASSERT_EQ(devices.size(), 2u);
  ASSERT_EQ(unplug(1), STATUS_SUCCESS);
  // Plug and Play waits for the iteration to end; the retrieved device is still there.
  EXPECT_EQ(SampleBusGetChildContext(devices[0])->Serial, 1u);
  WDF_CHILD_LIST_ITERATOR missing;
  WDF_CHILD_LIST_ITERATOR_INIT(&missing, WdfRetrieveMissingChildren);
  WdfChildListBeginIteration(children_, &missing);
  WDFDEVICE device = nullptr;
  // A missing-children iteration returns child 1's device once and then STATUS_NO_MORE_ENTRIES.
  EXPECT_EQ(WdfChildListRetrieveNextDevice(children_, &missing, &device, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(device, devices[0]);
  EXPECT_EQ(WdfChildListRetrieveNextDevice(children_, &missing, &device, nullptr), STATUS_NO_MORE_ENTRIES);
  WdfChildListEndIteration(children_, &missing);
  // The present iteration ends last, and only after that does the wait see child 1 go.
  WdfChildListEndIteration(children_, &present);
  winsim::kmdf::WaitForPlugAndPlay();
  EXPECT_EQ(child_serials(), std::vector<ULONG>{2});
  EXPECT_EQ(sample_bus_probe::TakeEvents(), Events{"child cleanup 1"});
}

// The child's creation is refused, so it is dropped altogether: it is neither listed nor
// unpluggable, and with no device there is no cleanup event.
TEST_F(ChildListTest, AChildWhoseCreationFailsIsDropped) {
  ASSERT_EQ(plug(sample_bus_probe::kRefusedSerial), STATUS_SUCCESS);
  winsim::kmdf::WaitForPlugAndPlay();
  EXPECT_TRUE(child_serials().empty());
  EXPECT_EQ(unplug(sample_bus_probe::kRefusedSerial), STATUS_NO_SUCH_DEVICE);
  EXPECT_TRUE(sample_bus_probe::TakeEvents().empty()) << "no device, no cleanup";
}

TEST_F(ChildListTest, RemovingAChildCancelsItsParkedRequests) {
  ASSERT_EQ(plug(9), STATUS_SUCCESS);
  winsim::kmdf::WaitForPlugAndPlay();
  const auto paths = winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_SAMPLE_CHILD);
  ASSERT_EQ(paths.size(), 1u);
  quorv::OwnedHandle child(CreateFileW(paths[0].c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(child.valid());
  // The parking queue is read from the only child's context, so the test can watch for the request
  // to arrive there.
  const WDFQUEUE parking =
      SampleBusGetChildContext(winsim::kmdf::ChildDevices(bus_).at(0).device)->ParkingQueue;
  kmdf_test::IoResult parked;
  std::thread sender(
      [&] { parked = kmdf_test::control(child.get(), IOCTL_SAMPLE_CHILD_PARK, nullptr, 0, nullptr, 0); });
  // Unplugging only happens once the request is parked, so there is a request for the removal to
  // cancel.
  ASSERT_TRUE(kmdf_test::eventually([&] { return kmdf_test::counts_of(parking).waiting == 1; }));
  ASSERT_EQ(unplug(9), STATUS_SUCCESS);
  sender.join();
  EXPECT_EQ(parked.error, ERROR_OPERATION_ABORTED);
  winsim::kmdf::WaitForPlugAndPlay();
  EXPECT_EQ(sample_bus_probe::TakeEvents(), Events{"child cleanup 9"});
  // Removal also drops the child's interface, while the handle opened earlier stays open but can
  // no longer carry requests.
  EXPECT_TRUE(winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_SAMPLE_CHILD).empty());
  EXPECT_FALSE(kmdf_test::control(child.get(), IOCTL_SAMPLE_CHILD_PARK, nullptr, 0, nullptr, 0).ok);
}

// Stopping the driver cleans up children 1 and 2 before the bus itself is cleaned up.
TEST_F(ChildListTest, StoppingTheDriverRemovesTheChildrenBeforeTheBus) {
  for (ULONG serial : {1u, 2u}) ASSERT_EQ(plug(serial), STATUS_SUCCESS);
  winsim::kmdf::WaitForPlugAndPlay();
  winsim::kmdf::StopDriver(kmdf_test::kBusService);
  EXPECT_EQ(sample_bus_probe::TakeEvents(), (Events{"child cleanup 1", "child cleanup 2", "bus cleanup"}));
}

}  // namespace
