// Cancelling pending requests: CancelIoEx, and closing the handle, end them with STATUS_CANCELLED,
// which the caller sees as ERROR_OPERATION_ABORTED.

#include "sample_driver_fixture.h"

namespace {

using kmdf_test::eventually;
using kmdf_test::IoResult;
using kmdf_test::parked_count;
using Events = std::vector<std::string>;
using CancellationTest = kmdf_test::SampleDriverTest;

// The driver keeps a hold request, so CancelIoEx has to go through the driver's cancel callback;
// the "cancel" event and the held count falling from 1 to 0 show that it did.
TEST_F(CancellationTest, CancelIoExRunsTheDriversCancelCallback) {
  auto device = open();
  IoResult held;
  std::thread sender = send_async(device.get(), IOCTL_SAMPLE_HOLD, held);
  // The test waits until the driver holds the request, because CancelIoEx with nothing pending
  // returns FALSE with ERROR_NOT_FOUND, as the last test here expects.
  ASSERT_TRUE(eventually([] { return sample_probe::HeldCount() == 1; }));
  EXPECT_TRUE(CancelIoEx(device.get(), nullptr));
  sender.join();
  EXPECT_FALSE(held.ok);
  EXPECT_EQ(held.error, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(sample_probe::HeldCount(), 0u);
  EXPECT_EQ(sample_probe::TakeEvents(), (Events{"create 1", "hold", "cancel"}));
}

// A parked request waits in a queue and not in the driver, so cancelling it only has to take it
// off that queue; parked_count goes from 1 to 0.
TEST_F(CancellationTest, CancelIoExTakesAWaitingRequestOffItsQueue) {
  auto device = open();
  IoResult parked;
  std::thread sender = send_async(device.get(), IOCTL_SAMPLE_PARK, parked);
  ASSERT_TRUE(eventually([] { return parked_count() == 1; }));
  EXPECT_TRUE(CancelIoEx(device.get(), nullptr));
  sender.join();
  EXPECT_EQ(parked.error, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(parked_count(), 0u);
}

// Each of the two handles parks one request. Closing the first must end only that handle's
// request; the second stays parked until its own handle is closed at the end.
TEST_F(CancellationTest, ClosingTheHandleCancelsItsWaitingRequestsBeforeCleanup) {
  auto device = open();
  auto other = open();
  IoResult mine;
  IoResult theirs;
  std::thread my_sender = send_async(device.get(), IOCTL_SAMPLE_PARK, mine);
  std::thread their_sender = send_async(other.get(), IOCTL_SAMPLE_PARK, theirs);
  ASSERT_TRUE(eventually([] { return parked_count() == 2; }));
  device.reset();
  my_sender.join();
  EXPECT_EQ(mine.error, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(parked_count(), 1u) << "the other handle's request stays";
  // The close produces cleanup and close for file 1 and no event that names file 2.
  EXPECT_EQ(sample_probe::TakeEvents(),
            (Events{"create 1", "create 2", "cleanup 1", "close 1", "file object cleanup 1"}));
  other.reset();
  their_sender.join();
  EXPECT_EQ(theirs.error, ERROR_OPERATION_ABORTED);
}

// The driver takes the first hold and keeps it, so the second request has to wait on the default
// queue; cancelled there, it never reaches the driver, and the events show a single "hold".
TEST_F(CancellationTest, ARequestQueuedBehindAnotherIsCancelledWithoutReachingTheDriver) {
  auto first = open();
  auto second = open();
  IoResult held;
  IoResult queued;
  std::thread holder = send_async(first.get(), IOCTL_SAMPLE_HOLD, held);
  ASSERT_TRUE(eventually([] { return sample_probe::HeldCount() == 1; }));
  std::thread waiter = send_async(second.get(), IOCTL_SAMPLE_HOLD, queued);
  ASSERT_TRUE(eventually([] { return kmdf_test::counts_of(kmdf_test::default_queue()).waiting == 1; }));
  EXPECT_TRUE(CancelIoEx(second.get(), nullptr));
  waiter.join();
  EXPECT_EQ(queued.error, ERROR_OPERATION_ABORTED);
  // Only the release lets the first request complete; without it, joining the holder would block.
  sample_probe::ReleaseHeld(STATUS_SUCCESS, 0);
  holder.join();
  EXPECT_TRUE(held.ok);
  EXPECT_EQ(sample_probe::TakeEvents(), (Events{"create 1", "create 2", "hold"}));
}

TEST_F(CancellationTest, CancelIoExWithNothingPendingFindsNothing) {
  auto device = open();
  EXPECT_FALSE(CancelIoEx(device.get(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
}

}  // namespace
