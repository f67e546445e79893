#pragma once

// Starts the USB device driver with one device for each test, and builds the URBs the tests send it.

#include <gtest/gtest.h>
#include <platform/sim/kmdf_control.h>
#include <platform/sim/kmdf_internal_io.h>
#include <platform/usb.h>

#include "driver.h"
#include "eventually.h"

namespace usb_test {

inline constexpr std::u16string_view kService = u"QuorvUsbDevice";

using kmdf_test::eventually;

inline URB interrupt_transfer(UCHAR endpoint, ULONG flags, void* buffer, ULONG length) {
  URB urb{};
  UsbBuildInterruptOrBulkTransferRequest(&urb, sizeof(_URB_BULK_OR_INTERRUPT_TRANSFER),
                                         UsbDevPipeHandle(endpoint), buffer, nullptr, length, flags, nullptr);
  return urb;
}

inline URB interrupt_in(UCHAR endpoint, void* buffer, ULONG length) {
  return interrupt_transfer(endpoint, USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, buffer, length);
}

class UsbDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    usbdev_probe::Reset();
    ASSERT_EQ(winsim::kmdf::StartDriver(kService, DriverEntry), STATUS_SUCCESS);
    ASSERT_EQ(winsim::kmdf::AddDevice(kService, {usbdev_probe::kHardwareId}), STATUS_SUCCESS);
    device_ = usbdev_probe::Device();
  }
  void TearDown() override { remove(); }

  // Removes the device and stops the driver, as Plug and Play does when the device goes away.
  void remove() {
    if (device_ == nullptr) return;
    device_ = nullptr;
    usbdev_probe::SetDevice(nullptr);
    winsim::kmdf::StopDriver(kService);
  }

  WDFDEVICE device_ = nullptr;
};

}  // namespace usb_test
