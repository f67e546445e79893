// What CloseHandle sets off in the driver, and what stopping the driver deletes.

#include "sample_driver_fixture.h"

namespace {

using kmdf_test::eventually;
using kmdf_test::IoResult;
using Events = std::vector<std::string>;
using FileLifecycleTest = kmdf_test::SampleDriverTest;

// Cleanup and close belong to the file object, not to a handle, so they wait for the file's last
// handle to close.
TEST_F(FileLifecycleTest, ClosingTheLastHandleRunsCleanupThenClose) {
  auto device = open();
  ASSERT_TRUE(device.valid());
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), device.get(), GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(sample_probe::TakeEvents(), Events{"create 1"});
  device.reset();
  EXPECT_EQ(sample_probe::TakeEvents(), Events{}) << "a duplicate still refers to the file";
  ASSERT_TRUE(CloseHandle(duplicate));
  // Closing the last handle runs cleanup, close and the file object's cleanup, in that order, all
  // for file 1.
  EXPECT_EQ(sample_probe::TakeEvents(), (Events{"cleanup 1", "close 1", "file object cleanup 1"}));
}

// Closing the handle runs cleanup at once. Close and the file object's cleanup wait until the
// file's held request completes.
TEST_F(FileLifecycleTest, CloseWaitsForTheFilesPendingRequests) {
  auto device = open();
  IoResult held;
  std::thread sender = send_async(device.get(), IOCTL_SAMPLE_HOLD, held);
  ASSERT_TRUE(eventually([] { return sample_probe::HeldCount() == 1; }));
  device.reset();
  EXPECT_EQ(sample_probe::TakeEvents(), (Events{"create 1", "hold", "cleanup 1"}));
  sample_probe::ReleaseHeld(STATUS_SUCCESS, 0);
  sender.join();
  EXPECT_TRUE(held.ok);
  EXPECT_EQ(sample_probe::TakeEvents(), (Events{"close 1", "file object cleanup 1"}));
}

// A create refused with STATUS_ACCESS_DENIED reaches the caller as ERROR_ACCESS_DENIED.
TEST_F(FileLifecycleTest, ARefusedCreateOpensNothing) {
  sample_probe::RefuseNextCreate(STATUS_ACCESS_DENIED);
  EXPECT_FALSE(open().valid());
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The file object goes without cleanup or close: it was never open.
  EXPECT_EQ(sample_probe::TakeEvents(), (Events{"create refused", "file object cleanup 0"}));
  // Only the next create was refused, so this one opens.
  EXPECT_TRUE(open().valid());
}

// Stopping deletes the queue before its device and the device before the driver. The driver's
// unload runs before the driver's own cleanup.
TEST_F(FileLifecycleTest, StoppingTheDriverDeletesQueuesThenTheDeviceThenTheDriver) {
  winsim::kmdf::StopDriver(kmdf_test::kService);
  EXPECT_EQ(sample_probe::TakeEvents(),
            (Events{"queue cleanup", "device cleanup", "unload", "driver cleanup"}));
  // With the device gone, the link no longer resolves.
  EXPECT_FALSE(open().valid());
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_SAMPLE).empty());
}

}  // namespace
