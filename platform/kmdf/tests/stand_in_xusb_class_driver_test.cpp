// The XUSB class driver stand-in started on the USB device driver: its start-up requests, the
// interrupt-IN reads it keeps pending, the reports it collects, the commands it sends, and detaching.

#include <gmock/gmock.h>
#include <platform/sim/call_script.h>
#include <platform/sim/kmdf_xusb_class_driver.h>

#include <vector>

#include "usb_device_fixture.h"

namespace {

using usb_test::eventually;
using winsim::kmdf::UsbRequestRecord;
using winsim::kmdf::XusbClassDriver;
using winsim::kmdf::XusbClassDriverOptions;
using Bytes = std::vector<UCHAR>;
using XusbClassDriverTest = usb_test::UsbDeviceTest;

// Generous bound for NextReport, since reports come through transfers completed on other threads;
// the empty check below needs only a short wait.
constexpr auto kLongWait = std::chrono::seconds(20);

// Queued before Start, these wait in the probe until the first endpoint-0x81 read parks, and then
// answer the reads one each, in this order.
const std::vector<Bytes> kStartupMessages = {
    {0x01, 0x03, 0x0E},
    {0x02, 0x03, 0x00},
    {0x03, 0x03, 0x03},
    {0x08, 0x03, 0x00},
    {0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0xE4, 0xF2, 0xB3, 0xF8, 0x49, 0xF3, 0xB0, 0xFC},
    {0x01, 0x03, 0x03},
};

// The reports differ only in their third and fourth bytes, which are the two arguments, so two
// reports with different buttons can be told apart in order.
XusbClassDriver::Report report_with_buttons(UCHAR low, UCHAR high) {
  return {0x00, 0x14, low, high, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// The records of the reads and aborts on one endpoint.
std::vector<UsbRequestRecord> requests_on(const XusbClassDriver& driver, UCHAR endpoint) {
  std::vector<UsbRequestRecord> found;
  // Filtering keeps the order of Requests(), so tests can compare whole sequences against the
  // result.
  for (const auto& entry : driver.Requests()) {
    if (entry.endpoint == endpoint) found.push_back(entry);
  }
  return found;
}

TEST_F(XusbClassDriverTest, StartReadsTheDescriptorsSelectsTheConfigurationAndStartsReading) {
  XusbClassDriver driver(device_);
  ASSERT_EQ(driver.Start(), STATUS_SUCCESS);
  // Records built here leave the endpoint unset and must still equal the ones filtered for
  // endpoint 0.
  const auto submit = [](USHORT function, ULONG length) {
    return UsbRequestRecord{.io_control_code = IOCTL_INTERNAL_USB_SUBMIT_URB,
                            .function = function,
                            .status = STATUS_SUCCESS,
                            .urb_status = USBD_STATUS_SUCCESS,
                            .transfer_length = length};
  };
  // Eighteen bytes is the whole device descriptor. The configuration descriptor is read twice, 9
  // bytes and then all 63. UsbDevGetDescriptor copies min(requested, 63), so the 9 means the first
  // read asked for exactly 9. After that come the configuration, the port status and two 4-byte
  // vendor reads.
  const std::vector<UsbRequestRecord> start_up = {
      submit(URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE, 18),
      submit(URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE, 9),
      submit(URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE, 63),
      submit(URB_FUNCTION_SELECT_CONFIGURATION, 0),
      {.io_control_code = IOCTL_INTERNAL_USB_GET_PORT_STATUS, .status = STATUS_SUCCESS},
      submit(URB_FUNCTION_CONTROL_TRANSFER, 4),
      submit(URB_FUNCTION_CONTROL_TRANSFER, 4),
  };
  EXPECT_EQ(requests_on(driver, 0), start_up);
  EXPECT_EQ(driver.DeviceDescriptor().size(), sizeof(USB_DEVICE_DESCRIPTOR));
  EXPECT_EQ(driver.ConfigurationDescriptor().size(), 63u);
  // UsbDevSelectConfiguration hands out handles for these endpoints; 0x82 is in no interface, so
  // it gets no handle.
  for (UCHAR endpoint : {UCHAR{0x81}, UCHAR{0x01}, UCHAR{0x83}})
    EXPECT_EQ(driver.PipeHandle(endpoint), UsbDevPipeHandle(endpoint));
  EXPECT_EQ(driver.PipeHandle(0x82), nullptr);
  // Each of the two vendor reads gets the same fixed answer, so the driver keeps two equal copies.
  const std::array<UCHAR, 4> answer = {usbdev_probe::kVendorAnswer[0], usbdev_probe::kVendorAnswer[1],
                                       usbdev_probe::kVendorAnswer[2], usbdev_probe::kVendorAnswer[3]};
  EXPECT_EQ(driver.VendorAnswers(), (std::vector<std::array<UCHAR, 4>>{answer, answer}));
  // The value UsbDevEvtIoInternalDeviceControl writes for IOCTL_INTERNAL_USB_GET_PORT_STATUS.
  EXPECT_EQ(driver.PortStatus(), USBD_PORT_ENABLED | USBD_PORT_CONNECTED);
  // The reads need not be pending as soon as Start returns, so the test polls until both pipes
  // have one.
  EXPECT_TRUE(eventually([&] { return driver.Reading(0x81) && driver.Reading(0x83); }));
  // A started driver refuses a second Start.
  EXPECT_EQ(driver.Start(), STATUS_INVALID_DEVICE_STATE);
}

class XusbClassDriverReadTest : public usb_test::UsbDeviceTest, public testing::WithParamInterface<bool> {};

TEST_P(XusbClassDriverReadTest, StartupMessagesComeFirstThenReportsInOrder) {
  for (const Bytes& message : kStartupMessages) usbdev_probe::QueueMessage(message);
  // The parameter picks whether interrupt-IN transfers pass their buffer by address or by MDL,
  // which covers both branches of UsbDevTransferBuffer.
  XusbClassDriver driver(device_, XusbClassDriverOptions{.in_transfers_by_mdl = GetParam()});
  ASSERT_EQ(driver.Start(), STATUS_SUCCESS);
  const auto first = report_with_buttons(0x01, 0x00);
  const auto second = report_with_buttons(0x00, 0x10);
  usbdev_probe::QueueMessage(Bytes(first.begin(), first.end()));
  // Not a report: passed over.
  usbdev_probe::QueueMessage({0x01, 0x03, 0x02});
  usbdev_probe::QueueMessage(Bytes(second.begin(), second.end()));
  // NextReport skips the start-up messages and the non-report, so only the two built reports come
  // out, in the order they were queued.
  EXPECT_EQ(driver.NextReport(kLongWait), first);
  EXPECT_EQ(driver.NextReport(kLongWait), second);
  EXPECT_EQ(driver.NextReport(std::chrono::milliseconds(10)), std::nullopt);
  const auto messages = driver.Messages(0x81);
  // Messages keeps every message read on 0x81, whether or not it is a report: the six start-up
  // messages first, then the two reports and the non-report.
  ASSERT_EQ(messages.size(), kStartupMessages.size() + 3);
  EXPECT_EQ(std::vector<Bytes>(messages.begin(), messages.begin() + 6), kStartupMessages);
  // Reads on endpoint 0x83 stay parked until aborted, so nothing arrives there.
  EXPECT_TRUE(driver.Messages(0x83).empty());
}

INSTANTIATE_TEST_SUITE_P(BufferByAddressOrMdl, XusbClassDriverReadTest, testing::Bool());

TEST_F(XusbClassDriverTest, PlayerLedAndRumbleReachTheDeviceAsInterruptOutTransfers) {
  XusbClassDriver driver(device_);
  ASSERT_EQ(driver.Start(), STATUS_SUCCESS);
  EXPECT_EQ(driver.SetPlayerLed(0), STATUS_SUCCESS);
  EXPECT_EQ(driver.SetPlayerLed(3), STATUS_SUCCESS);
  EXPECT_EQ(driver.SetRumble(0x80, 0x40), STATUS_SUCCESS);
  // Out of range: it is refused before any transfer, so only three commands reach the device.
  EXPECT_EQ(driver.SetPlayerLed(4), STATUS_INVALID_PARAMETER);
  // TakeOut returns the bytes UsbDevInterruptTransfer recorded for each OUT transfer, oldest
  // first; the rumble values 0x80 and 0x40 sit in the fourth and fifth bytes.
  EXPECT_EQ(usbdev_probe::TakeOut(),
            (std::vector<Bytes>{
                {0x01, 0x03, 0x02}, {0x01, 0x03, 0x05}, {0x00, 0x08, 0x00, 0x80, 0x40, 0x00, 0x00, 0x00}}));
  EXPECT_EQ(requests_on(driver, 0x01).size(), 3u);
}

TEST_F(XusbClassDriverTest, AbortingThePipesEndsTheReads) {
  XusbClassDriver driver(device_);
  ASSERT_EQ(driver.Start(), STATUS_SUCCESS);
  ASSERT_TRUE(eventually([&] { return driver.Reading(0x81) && driver.Reading(0x83); }));
  // UsbDevAbort purges both parking queues whichever pipe is named, so aborting 0x81 ends the 0x83
  // read as well.
  EXPECT_EQ(driver.AbortPipe(0x81), STATUS_SUCCESS);
  EXPECT_TRUE(eventually([&] { return !driver.Reading(0x81) && !driver.Reading(0x83); }));
  // The purged read completes cancelled. Its length of 32 is the buffer length it was submitted
  // with, unchanged because nothing was copied into it.
  const UsbRequestRecord ended_read{.io_control_code = IOCTL_INTERNAL_USB_SUBMIT_URB,
                                    .function = URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER,
                                    .endpoint = 0x83,
                                    .status = STATUS_CANCELLED,
                                    .transfer_length = 32};
  // The abort went to 0x81, so 0x83 has only its ended read.
  EXPECT_EQ(requests_on(driver, 0x83), std::vector<UsbRequestRecord>{ended_read});
}

TEST_F(XusbClassDriverTest, DetachAbortsTheInputPipesAndStopsReading) {
  XusbClassDriver driver(device_);
  ASSERT_EQ(driver.Start(), STATUS_SUCCESS);
  ASSERT_TRUE(eventually([&] { return driver.Reading(0x81) && driver.Reading(0x83); }));
  // Unlike after AbortPipe, the reads must be over as soon as Detach returns, without polling.
  driver.Detach();
  EXPECT_FALSE(driver.Reading(0x81));
  EXPECT_FALSE(driver.Reading(0x83));
  std::vector<USHORT> functions;
  for (const auto& entry : requests_on(driver, 0x81)) functions.push_back(entry.function);
  // The abort and the read it ended finish on different threads, in either order.
  EXPECT_THAT(functions, testing::UnorderedElementsAre(URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER,
                                                       URB_FUNCTION_ABORT_PIPE));
  // A second Detach on a detached driver must return without failing.
  driver.Detach();
}

TEST_F(XusbClassDriverTest, DetachAfterTheDeviceWasRemovedEndsEveryRead) {
  XusbClassDriver driver(device_);
  ASSERT_EQ(driver.Start(), STATUS_SUCCESS);
  ASSERT_TRUE(eventually([&] { return driver.Reading(0x81) && driver.Reading(0x83); }));
  // After removal no abort is sent, yet Detach must still end both pending reads as cancelled.
  remove();
  driver.Detach();
  EXPECT_FALSE(driver.Reading(0x81));
  EXPECT_FALSE(driver.Reading(0x83));
  for (UCHAR endpoint : {UCHAR{0x81}, UCHAR{0x83}}) {
    const auto reads = requests_on(driver, endpoint);
    ASSERT_EQ(reads.size(), 1u) << "no abort goes to a removed device";
    EXPECT_EQ(reads[0].status, STATUS_CANCELLED);
  }
  // Commands after removal fail with STATUS_DEVICE_REMOVED instead of reaching the device.
  EXPECT_EQ(driver.SetRumble(0, 0), STATUS_DEVICE_REMOVED);
}

TEST_F(XusbClassDriverTest, OneClassDriverIsAttachedPerPadUntilDetached) {
  // Attaching also starts the driver, which is why reading begins and why a failing IoCallDriver
  // makes the attach fail in the next test.
  ASSERT_EQ(winsim::kmdf::AttachXusbClassDriver(device_), STATUS_SUCCESS);
  // A pad holds one class driver at a time; a second attach is refused with a name collision.
  EXPECT_EQ(winsim::kmdf::AttachXusbClassDriver(device_), STATUS_OBJECT_NAME_COLLISION);
  const auto attached = winsim::kmdf::XusbClassDriverOf(device_);
  ASSERT_NE(attached, nullptr);
  EXPECT_TRUE(eventually([&] { return attached->Reading(0x81); }));
  // Detaching removes the registration and also ends the reads of the driver that was attached.
  winsim::kmdf::DetachXusbClassDriver(device_);
  EXPECT_EQ(winsim::kmdf::XusbClassDriverOf(device_), nullptr);
  EXPECT_FALSE(attached->Reading(0x81));
}

TEST_F(XusbClassDriverTest, AFailedStartLeavesNothingAttached) {
  // Makes IoCallDriver fail with this status, so the start-up requests sent to the device fail and
  // Attach returns that status.
  winsim::FailCall("IoCallDriver", static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
  EXPECT_EQ(winsim::kmdf::AttachXusbClassDriver(device_), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(winsim::kmdf::XusbClassDriverOf(device_), nullptr);
}

}  // namespace
