// How queues present requests: sequential one at a time, parallel all at once, manual only when the
// driver asks; and forwarding from one to another.

#include "sample_driver_fixture.h"

namespace {

using kmdf_test::control;
using kmdf_test::eventually;
using kmdf_test::IoResult;

using kmdf_test::counts_of;
using kmdf_test::default_queue;
using kmdf_test::parking_queue;

using SequentialQueueTest = kmdf_test::SampleDriverTest;

// The second HOLD must wait in the sequential default queue until the first is completed, and only
// then reach the driver.
TEST_F(SequentialQueueTest, PresentsTheNextRequestOnlyWhenTheDriverIsDoneWithThePrevious) {
  auto device = open();
  IoResult first;
  IoResult second;
  // send_async issues the request on its own thread through this synchronous handle, so the thread
  // ends only when the request completes.
  std::thread first_sender = send_async(device.get(), IOCTL_SAMPLE_HOLD, first);
  ASSERT_TRUE(eventually([] { return sample_probe::HeldCount() == 1; }));
  std::thread second_sender = send_async(device.get(), IOCTL_SAMPLE_HOLD, second);
  // Once the second request is counted as waiting, the counts show one request with the driver and
  // one queued.
  ASSERT_TRUE(eventually([] { return counts_of(default_queue()).waiting == 1; }));
  EXPECT_EQ(sample_probe::HeldCount(), 1u);
  EXPECT_EQ(counts_of(default_queue()).with_driver, 1u);

  sample_probe::ReleaseHeld(STATUS_SUCCESS, 0);
  // Joining first ensures that the first request has completed before the test checks that the
  // second was presented.
  first_sender.join();
  ASSERT_TRUE(eventually([] { return sample_probe::HeldCount() == 1; }));
  EXPECT_EQ(counts_of(default_queue()).waiting, 0u);
  sample_probe::ReleaseHeld(STATUS_SUCCESS, 0);
  second_sender.join();
  EXPECT_TRUE(first.ok);
  EXPECT_TRUE(second.ok);
}

class ParallelQueueTest : public kmdf_test::SampleDriverTest {
 protected:
  // Builds the fixture with sample_probe::kParallelHardwareId. The test below relies on this
  // device presenting requests in parallel.
  ParallelQueueTest() : SampleDriverTest(sample_probe::kParallelHardwareId) {}
};

TEST_F(ParallelQueueTest, PresentsRequestsWhileOthersAreStillWithTheDriver) {
  auto device = open();
  IoResult results[3];
  std::vector<std::thread> senders;
  for (auto& result : results) senders.push_back(send_async(device.get(), IOCTL_SAMPLE_HOLD, result));
  ASSERT_TRUE(eventually([] { return sample_probe::HeldCount() == 3; }));
  EXPECT_EQ(counts_of(default_queue()).with_driver, 3u);
  // A single release lets all three senders finish, so this call completes every request the
  // driver holds.
  sample_probe::ReleaseHeld(STATUS_SUCCESS, 0);
  for (auto& sender : senders) sender.join();
  for (const auto& result : results) EXPECT_TRUE(result.ok);
}

using ManualQueueTest = kmdf_test::SampleDriverTest;

TEST_F(ManualQueueTest, AForwardedRequestWaitsUntilTheDriverRetrievesIt) {
  auto device = open();
  IoResult parked;
  // The driver forwards PARK into the manual parking queue, where the request waits without any
  // callback seeing it.
  std::thread sender = send_async(device.get(), IOCTL_SAMPLE_PARK, parked);
  ASSERT_TRUE(eventually([] { return counts_of(parking_queue()).waiting == 1; }));
  // Forwarding handed the request over: the sequential default queue is free for the next one.
  EXPECT_EQ(counts_of(default_queue()).with_driver, 0u);
  // UNPARK is sent synchronously and completes the parked request, so the sender thread can then
  // be joined.
  const auto unparked = control(device.get(), IOCTL_SAMPLE_UNPARK, nullptr, 0, nullptr, 0);
  EXPECT_TRUE(unparked.ok) << unparked.error;
  sender.join();
  EXPECT_TRUE(parked.ok) << parked.error;

  // Repeating UNPARK on the now-empty parking queue shows how it fails when nothing is parked.
  const auto empty = control(device.get(), IOCTL_SAMPLE_UNPARK, nullptr, 0, nullptr, 0);
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.error, 259u) << "STATUS_NO_MORE_ENTRIES is ERROR_NO_MORE_ITEMS";
}

}  // namespace
