// The stand-in HID class driver above a small minidriver: start-up, pending reads, chosen requests,
// removal, and failures on the way in.

#include <gtest/gtest.h>
#include <platform/sim/call_script.h>
#include <platform/sim/kmdf_control.h>
#include <platform/sim/umdf_control.h>
#include <platform/sim/umdf_hid_class_driver.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "driver.h"

namespace {

using winsim::umdf::HidClassDriver;
using winsim::umdf::HidRequestRecord;

winsim::umdf::HidMinidriver Sample() {
  return {u"SampleHid", DriverEntry, {}, {u"ROOT\\SampleHid"}};
}

bool Eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class HidClassDriverTest : public testing::Test {
 protected:
  void TearDown() override { winsim::ClearCallScripts(); }
  HidClassDriver class_driver_{Sample()};
};

// The sample answers its strings under a wait lock with no timeout: in a UMDF driver, at PASSIVE_LEVEL,
// that is allowed (a KMDF queue without passive execution level would end the process).
TEST_F(HidClassDriverTest, StartUpAsksWhatTheSystemAsksAndKeepsReadsPending) {
  ASSERT_EQ(class_driver_.Start(), STATUS_SUCCESS);
  const std::vector<HidRequestRecord> start_up = {
      {IOCTL_HID_GET_DEVICE_DESCRIPTOR, STATUS_SUCCESS, 9},
      {IOCTL_HID_GET_REPORT_DESCRIPTOR, STATUS_SUCCESS, kSampleHidReportDescriptorLength},
      {IOCTL_HID_GET_DEVICE_ATTRIBUTES, STATUS_SUCCESS, 32},
      {IOCTL_HID_GET_STRING, STATUS_SUCCESS, 14},
      {IOCTL_HID_GET_STRING, STATUS_INVALID_PARAMETER, 0},
      {IOCTL_HID_GET_STRING, STATUS_INVALID_PARAMETER, 0},
      {IOCTL_HID_ACTIVATE_DEVICE, STATUS_SUCCESS, 0}};
  EXPECT_EQ(class_driver_.Requests(), start_up);
  EXPECT_EQ(class_driver_.ReportDescriptor(),
            (std::vector<UCHAR>{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0}));
  EXPECT_EQ(class_driver_.Attributes().at(4), kSampleHidVendorId & 0xFF);
  EXPECT_EQ(class_driver_.String(HID_STRING_ID_IMANUFACTURER), u"Sample");
  EXPECT_EQ(class_driver_.String(HID_STRING_ID_IPRODUCT), u"");
  EXPECT_TRUE(winsim::umdf::IsFilterDevice(class_driver_.Device()));
  EXPECT_TRUE(Eventually([&] { return class_driver_.PendingReads() == 2; }));
  EXPECT_EQ(class_driver_.Start(), STATUS_INVALID_DEVICE_STATE);
}

TEST_F(HidClassDriverTest, CompletedReadIsCollectedAndSentAgain) {
  ASSERT_EQ(class_driver_.Start(), STATUS_SUCCESS);
  ASSERT_TRUE(Eventually([&] { return class_driver_.PendingReads() == 2; }));
  ASSERT_EQ(SampleHidCompleteRead(class_driver_.Device(), 0x42), STATUS_SUCCESS);
  EXPECT_TRUE(Eventually([&] { return class_driver_.Reports() == std::vector<std::vector<UCHAR>>{{0x42}}; }));
  EXPECT_TRUE(Eventually([&] { return class_driver_.PendingReads() == 2; }));
}

TEST_F(HidClassDriverTest, RemovalCancelsPendingReadsAndRefusesLaterRequests) {
  ASSERT_EQ(class_driver_.Start(), STATUS_SUCCESS);
  ASSERT_TRUE(Eventually([&] { return class_driver_.PendingReads() == 2; }));
  class_driver_.RemoveDevice();
  const auto requests = class_driver_.Requests();
  ASSERT_EQ(requests.size(), 9u);
  EXPECT_EQ(requests[7], (HidRequestRecord{IOCTL_HID_READ_REPORT, STATUS_CANCELLED, 0}));
  EXPECT_EQ(requests[8], (HidRequestRecord{IOCTL_HID_READ_REPORT, STATUS_CANCELLED, 0}));
  EXPECT_EQ(class_driver_.Device(), nullptr);
  EXPECT_EQ(class_driver_.Call(IOCTL_HID_GET_DEVICE_DESCRIPTOR, {}, 9).status, STATUS_DEVICE_REMOVED);
  class_driver_.RemoveDevice();
  EXPECT_TRUE(winsim::kmdf::Devices(u"SampleHid").empty());
}

TEST_F(HidClassDriverTest, SendHandsTheDriverTheChosenBuffers) {
  EXPECT_EQ(class_driver_.Call(IOCTL_HID_ACTIVATE_DEVICE, {}, 0).status, STATUS_INVALID_DEVICE_STATE);
  ASSERT_EQ(class_driver_.Start(), STATUS_SUCCESS);
  const auto refused = class_driver_.Call(IOCTL_HID_DEACTIVATE_DEVICE, {1, 2, 3}, 7);
  EXPECT_EQ(refused, (winsim::umdf::HidIoResult{STATUS_NOT_SUPPORTED, 0, std::vector<UCHAR>(7, 0xCD)}));
  // An input of two bytes is enough for the sample's string ID; an empty one is not.
  EXPECT_EQ(class_driver_.Call(IOCTL_HID_GET_STRING, {14, 0}, 14).information, 14u);
  EXPECT_EQ(class_driver_.Call(IOCTL_HID_GET_STRING, {}, 14).status, STATUS_BUFFER_TOO_SMALL);
  // The readers have sent theirs, so the script meets the request below.
  ASSERT_TRUE(Eventually([&] { return class_driver_.PendingReads() == 2; }));
  winsim::FailCall("IoCallDriver", static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
  EXPECT_EQ(class_driver_.Call(IOCTL_HID_GET_DEVICE_DESCRIPTOR, {}, 9),
            (winsim::umdf::HidIoResult{STATUS_INSUFFICIENT_RESOURCES, 0, std::vector<UCHAR>(9, 0xCD)}));
}

TEST_F(HidClassDriverTest, FailedDeviceAddUnloadsTheDriver) {
  winsim::FailCall("WdfDeviceCreate", static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
  EXPECT_EQ(class_driver_.Start(), STATUS_INSUFFICIENT_RESOURCES);
  // The service is free again: another install starts it.
  HidClassDriver again(Sample());
  EXPECT_EQ(again.Start(), STATUS_SUCCESS);
}

TEST(HidClassDriverImageTest, MissingLibraryIsNotFound) {
  HidClassDriver class_driver({u"SampleHid", nullptr, u"/nonexistent/SampleHid.so", {u"ROOT\\SampleHid"}});
  EXPECT_EQ(class_driver.Start(), STATUS_OBJECT_NAME_NOT_FOUND);
}

}  // namespace
