// How a pad shows itself to Plug and Play and to the driver above it, and how the driver chooses a role.

#include <gtest/gtest.h>

#include "pad_fixture.h"

namespace gamepad_test {
namespace {

TEST_F(PadTest, ShowsTheIdentityOfAWiredController) {
  const auto pad = Pads().at(0);
  EXPECT_EQ(pad.device_id, u"USB\\VID_045E&PID_028E");
  EXPECT_EQ(pad.hardware_ids, std::vector<std::u16string>{u"USB\\VID_045E&PID_028E"});
  EXPECT_EQ(pad.compatible_ids,
            (std::vector<std::u16string>{u"USB\\MS_COMP_XUSB10", u"USB\\Class_FF&SubClass_5D&Prot_01",
                                         u"USB\\Class_FF&SubClass_5D", u"USB\\Class_FF"}));
  EXPECT_EQ(pad.instance_id, u"QUORV-00000001");
  EXPECT_EQ(pad.description, u"Quorv Virtual Xbox 360 Controller");
  EXPECT_EQ(pad.location, u"Quorv Virtual XUSB Bus");
  EXPECT_EQ(pad.default_locale, 0x409u);
  EXPECT_EQ(pad.device_type, FILE_DEVICE_USB);
  ASSERT_TRUE(pad.has_bus_information);
  EXPECT_EQ(pad.bus_information.BusTypeGuid, GUID_BUS_TYPE_USB);
  EXPECT_EQ(pad.bus_information.LegacyBusType, PNPBus);
  EXPECT_EQ(pad.bus_information.BusNumber, 0u);
}

TEST_F(PadTest, IsARemovableDeviceAddressedByItsSerialThatSleepsInD2) {
  const auto pad = Pads().at(0);
  const WDF_DEVICE_PNP_CAPABILITIES& pnp = pad.pnp_capabilities;
  EXPECT_EQ(pnp.Removable, WdfTrue);
  EXPECT_EQ(pnp.UniqueID, WdfTrue);
  EXPECT_EQ(pnp.SurpriseRemovalOK, WdfTrue);
  EXPECT_EQ(pnp.LockSupported, WdfUseDefault);
  EXPECT_EQ(pnp.Address, 1u);
  EXPECT_EQ(pnp.UINumber, 1u);
  const WDF_DEVICE_POWER_CAPABILITIES& power = pad.power_capabilities;
  EXPECT_EQ(power.DeviceD1, WdfTrue);
  EXPECT_EQ(power.DeviceD2, WdfTrue);
  EXPECT_EQ(power.WakeFromD0, WdfUseDefault);
  const std::pair<SYSTEM_POWER_STATE, DEVICE_POWER_STATE> states[] = {
      {PowerSystemWorking, PowerDeviceD0},          {PowerSystemSleeping1, PowerDeviceD2},
      {PowerSystemSleeping2, PowerDeviceD2},        {PowerSystemSleeping3, PowerDeviceD2},
      {PowerSystemHibernate, PowerDeviceD2},        {PowerSystemShutdown, PowerDeviceD3},
      {PowerSystemUnspecified, PowerDeviceMaximum},
  };
  for (const auto& [system, device] : states) EXPECT_EQ(power.DeviceState[system], device) << system;
}

TEST_F(PadTest, OffersTheUsbBusInterfaceOfAHighSpeedPort) {
  USB_BUS_INTERFACE_USBDI_V1 usb{};
  ASSERT_EQ(
      winsim::kmdf::QueryInterface(pad_, USB_BUS_INTERFACE_USBDI_GUID, reinterpret_cast<INTERFACE*>(&usb),
                                   sizeof(usb), USB_BUSIF_USBDI_VERSION_1),
      STATUS_SUCCESS);
  EXPECT_EQ(usb.Size, 72);
  EXPECT_EQ(usb.Version, USB_BUSIF_USBDI_VERSION_1);
  EXPECT_EQ(usb.BusContext, pad_);
  USBD_VERSION_INFORMATION version{};
  ULONG capabilities = 0xFFFFFFFF;
  usb.GetUSBDIVersion(usb.BusContext, &version, &capabilities);
  EXPECT_EQ(version.USBDI_Version, 0x500u);
  EXPECT_EQ(version.Supported_USB_Version, 0x200u);
  EXPECT_EQ(capabilities, 0u);
  usb.GetUSBDIVersion(usb.BusContext, &version, nullptr);
  EXPECT_TRUE(usb.IsDeviceHighSpeed(usb.BusContext));
  ULONG frame = 0;
  EXPECT_EQ(usb.QueryBusTime(usb.BusContext, &frame), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(usb.SubmitIsoOutUrb(usb.BusContext, nullptr), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(usb.QueryBusInformation(usb.BusContext, 0, nullptr, nullptr, nullptr), STATUS_NOT_SUPPORTED);
  usb.InterfaceDereference(usb.BusContext);
}

TEST_F(PadTest, RegistersTheUsbDeviceInterface) {
  EXPECT_EQ(winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_USB_DEVICE).size(), 1u);
  Close(owner_);
  Pads();
  EXPECT_TRUE(winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_USB_DEVICE).empty());
}

TEST(GamepadRoles, TheHardwareIdChoosesTheRole) {
  struct Case {
    std::vector<std::u16string> ids;
    NTSTATUS status;
    bool bus;
  };
  const Case cases[] = {
      {{u"ROOT\\QuorvGamepadXusb"}, STATUS_SUCCESS, true},
      {{u"root\\quorvgamepadxusb"}, STATUS_SUCCESS, true},
      {{u"ROOT\\Other", u"ROOT\\QuorvGamepadXusb"}, STATUS_SUCCESS, true},
      {{u"ROOT\\QuorvGamepadXusbX"}, STATUS_SUCCESS, false},
      {{u"ROOT\\QuorvGamepadHid"}, STATUS_SUCCESS, false},
      // More than the 512 bytes the driver reads the property into.
      {{std::u16string(300, u'A')}, STATUS_BUFFER_TOO_SMALL, false},
  };
  for (const Case& check : cases) {
    ASSERT_EQ(winsim::kmdf::StartDriver(kService, DriverEntry), STATUS_SUCCESS);
    EXPECT_EQ(winsim::kmdf::AddDevice(kService, check.ids), check.status)
        << std::string(check.ids.back().begin(), check.ids.back().end());
    EXPECT_EQ(winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_QUORV_XUSB_BUS).size(),
              check.bus ? 1u : 0u);
    // Every other added device is the virtual HID control device.
    HANDLE control = CreateFileW(reinterpret_cast<LPCWSTR>(u"\\\\.\\QuorvGamepad"),
                                 GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(control != INVALID_HANDLE_VALUE, !check.bus && NT_SUCCESS(check.status));
    if (control != INVALID_HANDLE_VALUE) CloseHandle(control);
    winsim::kmdf::StopDriver(kService);
  }
}

}  // namespace
}  // namespace gamepad_test
