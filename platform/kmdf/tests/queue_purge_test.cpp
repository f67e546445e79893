// Purging a queue: what waits in it and what the driver holds cancelably are cancelled, nothing new gets
// in until it is started again.

#include "sample_driver_fixture.h"

namespace {

using kmdf_test::eventually;
using kmdf_test::IoResult;
using QueuePurgeTest = kmdf_test::SampleDriverTest;

TEST_F(QueuePurgeTest, APurgedQueueCancelsItsRequestsAndRefusesNewOnesUntilStarted) {
  auto device = open();
  IoResult first;
  IoResult second;
  std::thread first_sender = send_async(device.get(), IOCTL_SAMPLE_PARK, first);
  std::thread second_sender = send_async(device.get(), IOCTL_SAMPLE_PARK, second);
  ASSERT_TRUE(eventually([] { return kmdf_test::counts_of(kmdf_test::parking_queue()).waiting == 2; }));
  // Returns only after the purge is done, so both senders can be joined right away. Each of them
  // is completed as aborted.
  WdfIoQueuePurgeSynchronously(kmdf_test::parking_queue());
  first_sender.join();
  second_sender.join();
  EXPECT_EQ(first.error, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(second.error, ERROR_OPERATION_ABORTED);
  // After a purge the queue stops accepting requests. The state bit stays clear until
  // WdfIoQueueStart is called.
  EXPECT_EQ(WdfIoQueueGetState(kmdf_test::parking_queue(), nullptr, nullptr) & WdfIoQueueAcceptRequests, 0);

  // The driver's forward is refused, and it completes the request with that status.
  const auto refused = kmdf_test::control(device.get(), IOCTL_SAMPLE_PARK, nullptr, 0, nullptr, 0);
  EXPECT_EQ(refused.error, 317u) << "ERROR_MR_MID_NOT_FOUND: STATUS_WDF_BUSY has no Win32 error of its own";

  // Restarting the queue lets PARK requests be forwarded into it again. The third one then waits
  // and is unparked normally.
  WdfIoQueueStart(kmdf_test::parking_queue());
  IoResult third;
  std::thread third_sender = send_async(device.get(), IOCTL_SAMPLE_PARK, third);
  ASSERT_TRUE(eventually([] { return kmdf_test::counts_of(kmdf_test::parking_queue()).waiting == 1; }));
  EXPECT_TRUE(kmdf_test::control(device.get(), IOCTL_SAMPLE_UNPARK, nullptr, 0, nullptr, 0).ok);
  third_sender.join();
  EXPECT_TRUE(third.ok);
}

// The fields are atomic because the purge-complete callback may run on another thread while the
// test polls them.
struct PurgeSeen {
  std::atomic<int> calls{0};
  std::atomic<WDFQUEUE> queue{nullptr};
};

// Matches the purge-complete callback form, with Context being the PurgeSeen passed to
// WdfIoQueuePurge. queue is stored before calls is incremented, and both use sequentially
// consistent atomics. So once the test sees calls equal to 1, queue already holds the purged
// queue.
VOID RecordPurgeComplete(WDFQUEUE Queue, WDFCONTEXT Context) {
  auto* seen = static_cast<PurgeSeen*>(Context);
  seen->queue.store(Queue);
  seen->calls.fetch_add(1);
}

TEST_F(QueuePurgeTest, PurgingCancelsCancelableRequestsTheDriverHoldsAndThenReports) {
  auto device = open();
  IoResult held;
  std::thread sender = send_async(device.get(), IOCTL_SAMPLE_HOLD, held);
  ASSERT_TRUE(eventually([] { return sample_probe::HeldCount() == 1; }));
  PurgeSeen seen;
  // The purge is asynchronous and returns before the callback runs. seen lives on this stack
  // frame, so the test must wait for the call before seen goes out of scope.
  WdfIoQueuePurge(kmdf_test::default_queue(), RecordPurgeComplete, &seen);
  sender.join();
  EXPECT_EQ(held.error, ERROR_OPERATION_ABORTED);
  ASSERT_TRUE(eventually([&] { return seen.calls.load() == 1; }));
  EXPECT_EQ(seen.queue.load(), kmdf_test::default_queue());
  // New requests are cancelled by the framework before any callback sees them.
  EXPECT_EQ(kmdf_test::control(device.get(), IOCTL_SAMPLE_FILE_SERIAL, nullptr, 0, nullptr, 0).error,
            static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  // Only after the restart does FILE_SERIAL reach the driver and succeed.
  WdfIoQueueStart(kmdf_test::default_queue());
  ULONG serial = 0;
  EXPECT_TRUE(
      kmdf_test::control(device.get(), IOCTL_SAMPLE_FILE_SERIAL, nullptr, 0, &serial, sizeof(serial)).ok);
  // TakeEvents drains the log. The expected list ends at the purged hold's cancel, and neither
  // FILE_SERIAL request adds an entry to it.
  EXPECT_EQ(sample_probe::TakeEvents(), (std::vector<std::string>{"create 1", "hold", "cancel"}));
}

}  // namespace
