// The stand-in HID class driver above a small minidriver: start-up, pending reads, chosen requests,
// removal, failures on the way in, and what the class refuses: descriptors Windows' HID parser refuses,
// input reports of the wrong length.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <platform/sim/call_script.h>
#include <platform/sim/kmdf_control.h>
#include <platform/sim/umdf_control.h>
#include <platform/sim/umdf_hid_class_driver.h>
#include <platform/testing/refused_hid_descriptors.h>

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
  EXPECT_EQ(class_driver_.ReportDescriptor(), (std::vector<UCHAR>{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
                                                                  0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0}));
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
  const UCHAR report[] = {0x42};
  ASSERT_EQ(SampleHidCompleteRead(class_driver_.Device(), report, sizeof(report)), STATUS_SUCCESS);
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

// Windows' HID class parses the report descriptor when it starts the device and fails the start of one its
// parser refuses, before it activates the device or reads from it.
class HidClassDriverRefusedDescriptorTest
    : public testing::TestWithParam<platform_testing::RefusedHidDescriptor> {
 protected:
  void TearDown() override { SampleHidUseReportDescriptor(nullptr, 0); }
};

TEST_P(HidClassDriverRefusedDescriptorTest, StartFailsWithTheParsersStatusAndSaysWhy) {
  const auto& refused = GetParam();
  SampleHidUseReportDescriptor(refused.descriptor.data(), static_cast<USHORT>(refused.descriptor.size()));
  HidClassDriver class_driver(Sample());
  testing::internal::CaptureStderr();
  EXPECT_EQ(class_driver.Start(), refused.status);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, testing::StartsWith("winsim: HID class: device 1209:0002 failed to start: its report "
                                       "descriptor is refused with status 0x"));
  EXPECT_THAT(log, testing::HasSubstr(refused.reason));
  const auto requests = class_driver.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().io_control_code, IOCTL_HID_GET_DEVICE_ATTRIBUTES);
  EXPECT_EQ(class_driver.PendingReads(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, HidClassDriverRefusedDescriptorTest,
                         testing::ValuesIn(platform_testing::kRefusedHidDescriptors),
                         [](const testing::TestParamInfo<platform_testing::RefusedHidDescriptor>& test_info) {
                           return test_info.param.name;
                         });

// Each completed read is held to the length the descriptor gives its report ID; one of another length is
// dropped, and the class reads on.
class HidClassDriverWrongInputReportTest : public testing::TestWithParam<platform_testing::WrongInputReport> {
 protected:
  void TearDown() override { SampleHidUseReportDescriptor(nullptr, 0); }
};

TEST_P(HidClassDriverWrongInputReportTest, IsDroppedAndTheClassSaysWhy) {
  const auto& descriptor = platform_testing::kNumberedHidDescriptor;
  SampleHidUseReportDescriptor(descriptor.data(), static_cast<USHORT>(descriptor.size()));
  HidClassDriver class_driver(Sample());
  ASSERT_EQ(class_driver.Start(), STATUS_SUCCESS);
  ASSERT_TRUE(Eventually([&] { return class_driver.PendingReads() == 2; }));
  const std::vector<UCHAR>& wrong = GetParam().report;
  testing::internal::CaptureStderr();
  ASSERT_EQ(SampleHidCompleteRead(class_driver.Device(), wrong.data(), static_cast<ULONG>(wrong.size())),
            STATUS_SUCCESS);
  ASSERT_TRUE(Eventually([&] { return !class_driver.DroppedReports().empty(); }));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, testing::StartsWith("winsim: HID class: input report "));
  EXPECT_THAT(log, testing::HasSubstr(" dropped: " + GetParam().reason + "\n"));
  const UCHAR right[] = {0x01, 0x10};
  ASSERT_TRUE(Eventually([&] { return class_driver.PendingReads() == 2; }));
  ASSERT_EQ(SampleHidCompleteRead(class_driver.Device(), right, sizeof(right)), STATUS_SUCCESS);
  EXPECT_TRUE(Eventually([&] { return !class_driver.Reports().empty(); }));
  EXPECT_EQ(class_driver.Reports(), (std::vector<std::vector<UCHAR>>{{0x01, 0x10}}));
  EXPECT_EQ(class_driver.DroppedReports(), (std::vector<std::vector<UCHAR>>{wrong}));
}

INSTANTIATE_TEST_SUITE_P(Reports, HidClassDriverWrongInputReportTest,
                         testing::ValuesIn(platform_testing::kWrongInputReports),
                         [](const testing::TestParamInfo<platform_testing::WrongInputReport>& test_info) {
                           return test_info.param.name;
                         });

}  // namespace
