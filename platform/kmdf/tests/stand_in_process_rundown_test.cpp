// A process that ends without closing its handles: Windows cancels its pending I/O and closes every handle
// it owned, so the driver sees cancel, cleanup and close as if the program had done so itself. The stand-in
// plays the processes inside this one (platform/sim/win32_control.h).

#include <platform/sim/win32_control.h>

#include "sample_driver_fixture.h"

namespace {

using kmdf_test::eventually;
using kmdf_test::IoResult;
using kmdf_test::parked_count;
using Events = std::vector<std::string>;
using ProcessRundownTest = kmdf_test::SampleDriverTest;

TEST_F(ProcessRundownTest, EndingAProcessCancelsItsIoThenCleansUpAndClosesOnlyItsFiles) {
  // Opened in the test's own process, owner 0, this is the first file and gets serial 1.
  auto survivor = open();
  quorv::OwnedHandle survivor_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const winsim::SimulatedProcessId ended = winsim::StartSimulatedProcess();
  HANDLE device = nullptr;
  HANDLE event = nullptr;
  {
    winsim::ActingAsProcess acting(ended);
    // Opened while acting as the ended process, so that process owns the handle; release keeps
    // OwnedHandle from closing it, leaving the closing to the end of the process.
    device = open().release();
    event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(winsim::HandleOwner(device), ended);
  EXPECT_EQ(winsim::HandleOwner(survivor.get()), 0u);

  // The survivor's request parks first: the sequential queue would keep it behind the held one.
  IoResult survivor_parked;
  IoResult parked;
  IoResult held;
  // Each send blocks its thread until the request completes, and eventually waits until the driver
  // shows the request parked or held before the next one is sent.
  std::thread survivor_sender = send_async(survivor.get(), IOCTL_SAMPLE_PARK, survivor_parked);
  ASSERT_TRUE(eventually([] { return parked_count() == 1; }));
  std::thread park_sender = send_async(device, IOCTL_SAMPLE_PARK, parked);
  ASSERT_TRUE(eventually([] { return parked_count() == 2; }));
  std::thread hold_sender = send_async(device, IOCTL_SAMPLE_HOLD, held);
  ASSERT_TRUE(eventually([] { return sample_probe::HeldCount() == 1; }));
  EXPECT_EQ(sample_probe::TakeEvents(), (Events{"create 1", "create 2", "hold"}));

  // 2 matches the two handles opened as that process, the device and the event; the other
  // process's handles are untouched.
  EXPECT_EQ(winsim::EndSimulatedProcess(ended), 2u);
  park_sender.join();
  hold_sender.join();
  EXPECT_EQ(parked.error, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(held.error, ERROR_OPERATION_ABORTED);
  // Only the held request records "cancel", because the parked one sits in a manual queue that has
  // none of the driver's cancel callbacks. Both cancellations come before the file's cleanup and
  // close.
  EXPECT_EQ(sample_probe::TakeEvents(), (Events{"cancel", "cleanup 2", "close 2", "file object cleanup 2"}));
  EXPECT_FALSE(winsim::HandleKindOf(event).has_value());
  EXPECT_EQ(winsim::HandleKindOf(survivor_event.get()), "event");
  EXPECT_EQ(winsim::EndSimulatedProcess(ended), 0u) << "nothing is left of it";

  EXPECT_EQ(parked_count(), 1u) << "the other process's request stays";
  // Closing the survivor's last handle on its file is what ends its parked request.
  survivor.reset();
  survivor_sender.join();
  EXPECT_EQ(survivor_parked.error, ERROR_OPERATION_ABORTED);
}

TEST_F(ProcessRundownTest, ADuplicateInAnotherProcessKeepsTheFileOpen) {
  const winsim::SimulatedProcessId ended = winsim::StartSimulatedProcess();
  HANDLE device = nullptr;
  {
    winsim::ActingAsProcess acting(ended);
    device = open().release();
  }
  HANDLE duplicate = nullptr;
  // The duplicate goes to the test's own process but refers to the same file.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), device, GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  // One handle closes, but the duplicate keeps the file open, so no cleanup or close is recorded.
  EXPECT_EQ(winsim::EndSimulatedProcess(ended), 1u);
  EXPECT_EQ(sample_probe::TakeEvents(), Events{"create 1"});
  ULONG serial = 0;
  EXPECT_TRUE(
      kmdf_test::control(duplicate, IOCTL_SAMPLE_FILE_SERIAL, nullptr, 0, &serial, sizeof(serial)).ok);
  // Serial 1 shows the duplicate reaches the file that was created while acting as the ended
  // process.
  EXPECT_EQ(serial, 1u);
  ASSERT_TRUE(CloseHandle(duplicate));
  EXPECT_EQ(sample_probe::TakeEvents(), (Events{"cleanup 1", "close 1", "file object cleanup 1"}));
}

}  // namespace
