// Read-report requests: parked in the read queue, never completed by the driver, ended only by
// cancellation or the device's removal.

#include <vector>

#include "mouse_fixture.h"

namespace mouse_test {
namespace {

using winsim::umdf::HidClassDriver;
using winsim::umdf::HidRequestRecord;

TEST_F(MouseTest, ReadsStayPendingUntilTheDeviceIsRemoved) {
  StartMouse();
  // The pending-read count reaches 2 on another thread after start-up, so the test waits for it
  // before sending its own read.
  ASSERT_TRUE(Eventually([&] { return class_driver_->PendingReads() == 2; }));
  // Send returns a handle to the request at once, while Call waits for the answer.
  const auto read = class_driver_->Send(IOCTL_HID_READ_REPORT, {}, 5);
  // Another request goes through the parallel queue meanwhile; the reads are still waiting after it.
  EXPECT_EQ(Call(IOCTL_UMDF_HID_GET_INPUT_REPORT, {1}, 5).status, STATUS_SUCCESS);
  EXPECT_FALSE(read->Completed());
  EXPECT_EQ(class_driver_->PendingReads(), 2u);
  // No input report has been delivered.
  EXPECT_TRUE(class_driver_->Reports().empty());

  // Removing the device ends the waiting read. It comes back cancelled, with zero bytes and its
  // 5-byte buffer untouched.
  class_driver_->RemoveDevice();
  const auto ended = read->Wait();
  EXPECT_EQ(ended.status, STATUS_CANCELLED);
  EXPECT_EQ(ended.information, 0u);
  EXPECT_EQ(ended.output, std::vector<UCHAR>(5, HidClassDriver::kUnwritten));
  EXPECT_EQ(class_driver_->PendingReads(), 0u);
  const auto requests = class_driver_->Requests();
  ASSERT_GE(requests.size(), 2u);
  const std::vector<HidRequestRecord> cancelled(2, {IOCTL_HID_READ_REPORT, STATUS_CANCELLED, 0});
  // The last two recorded requests are cancelled reads.
  EXPECT_EQ(std::vector<HidRequestRecord>(requests.end() - 2, requests.end()), cancelled);
  // The cleanup callback's log line is the last thing the driver logged.
  EXPECT_EQ(LoggedMessages().back(), u"EvtDeviceCleanup: begin");
  // After removal, calls are refused with STATUS_DEVICE_REMOVED rather than answered.
  EXPECT_EQ(Call(IOCTL_HID_GET_DEVICE_DESCRIPTOR, {}, 9).status, STATUS_DEVICE_REMOVED);
}

TEST_F(MouseTest, CancellingOneReadLeavesTheOthersWaiting) {
  StartMouse();
  ASSERT_TRUE(Eventually([&] { return class_driver_->PendingReads() == 2; }));
  const auto read = class_driver_->Send(IOCTL_HID_READ_REPORT, {}, 5);
  // Cancel returns true while the read is pending and false once it has completed. Cancelling this
  // one read leaves the count at 2.
  EXPECT_TRUE(read->Cancel());
  EXPECT_EQ(read->Wait().status, STATUS_CANCELLED);
  EXPECT_FALSE(read->Cancel());
  EXPECT_EQ(class_driver_->PendingReads(), 2u);
}

TEST_F(MouseTest, ReadThatCannotBeParkedCompletesWithTheForwardingStatus) {
  StartMouse();
  ASSERT_TRUE(Eventually([&] { return class_driver_->PendingReads() == 2; }));
  // Failing the forward to the read queue with STATUS_INSUFFICIENT_RESOURCES means the read cannot
  // be parked. It then completes at once with that same status and no bytes, so Call returns
  // instead of waiting.
  winsim::FailCall("WdfRequestForwardToIoQueue", static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
  const auto result = Call(IOCTL_HID_READ_REPORT, {}, 5);
  EXPECT_EQ(result.status, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(result.information, 0u);
}

}  // namespace
}  // namespace mouse_test
