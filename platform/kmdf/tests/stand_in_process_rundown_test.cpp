// A process that ends without closing its handles: Windows cancels its pending I/O and closes every handle
// it owned, so the driver sees cancel, cleanup and close as if the program had done so itself. The stand-in
// plays the processes inside this one (platform/sim/win32_control.h).

#include <platform/sim/win32_control.h>

#include "sample_driver_fixture.h"

namespace {

using kmdf_test::eventually;
using kmdf_test::IoResult;
using Events = std::vector<std::string>;
using ProcessRundownTest = kmdf_test::SampleDriverTest;

ULONG parked_count() {
  return kmdf_test::counts_of(kmdf_test::parking_queue()).waiting;
}

TEST_F(ProcessRundownTest, EndingAProcessCancelsItsIoThenCleansUpAndClosesOnlyItsFiles) {
  auto survivor = open();
  quorv::OwnedHandle survivor_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const winsim::SimulatedProcessId ended = winsim::StartSimulatedProcess();
  HANDLE device = nullptr;
  HANDLE event = nullptr;
  {
    winsim::ActingAsProcess acting(ended);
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
  std::thread survivor_sender = send_async(survivor.get(), IOCTL_SAMPLE_PARK, survivor_parked);
  ASSERT_TRUE(eventually([] { return parked_count() == 1; }));
  std::thread park_sender = send_async(device, IOCTL_SAMPLE_PARK, parked);
  ASSERT_TRUE(eventually([] { return parked_count() == 2; }));
  std::thread hold_sender = send_async(device, IOCTL_SAMPLE_HOLD, held);
  ASSERT_TRUE(eventually([] { return sample_probe::HeldCount() == 1; }));
  EXPECT_EQ(sample_probe::TakeEvents(), (Events{"create 1", "create 2", "hold"}));

  SetLastError(ERROR_ALREADY_EXISTS);
  EXPECT_EQ(winsim::EndSimulatedProcess(ended), 2u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  park_sender.join();
  hold_sender.join();
  EXPECT_EQ(parked.error, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(held.error, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(sample_probe::TakeEvents(), (Events{"cancel", "cleanup 2", "close 2", "file object cleanup 2"}));
  EXPECT_FALSE(winsim::HandleKindOf(event).has_value());
  EXPECT_EQ(winsim::HandleKindOf(survivor_event.get()), "event");
  EXPECT_EQ(winsim::EndSimulatedProcess(ended), 0u) << "nothing is left of it";

  EXPECT_EQ(parked_count(), 1u) << "the other process's request stays";
  survivor.reset();
  survivor_sender.join();
  EXPECT_EQ(survivor_parked.error, ERROR_OPERATION_ABORTED);
}

TEST_F(ProcessRundownTest, ActingAsAProcessNestsAndEnds) {
  const winsim::SimulatedProcessId outer = winsim::StartSimulatedProcess();
  const winsim::SimulatedProcessId inner = winsim::StartSimulatedProcess();
  EXPECT_NE(outer, inner);
  quorv::OwnedHandle outer_device;
  quorv::OwnedHandle inner_device;
  quorv::OwnedHandle own_device;
  {
    winsim::ActingAsProcess acting_outer(outer);
    {
      winsim::ActingAsProcess acting_inner(inner);
      inner_device = open();
    }
    outer_device = open();
  }
  own_device = open();
  EXPECT_EQ(winsim::HandleOwner(inner_device.get()), inner);
  EXPECT_EQ(winsim::HandleOwner(outer_device.get()), outer);
  EXPECT_EQ(winsim::HandleOwner(own_device.get()), 0u);
  // A handle another thread duplicates belongs to whatever that thread acts as.
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), outer_device.get(), GetCurrentProcess(), &duplicate, 0,
                              FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(winsim::HandleOwner(duplicate), 0u);
  sample_probe::TakeEvents();

  EXPECT_EQ(winsim::EndSimulatedProcess(outer), 1u);
  (void)outer_device.release();
  EXPECT_EQ(sample_probe::TakeEvents(), Events{}) << "the duplicate keeps the file open";
  ASSERT_TRUE(CloseHandle(duplicate));
  EXPECT_EQ(sample_probe::TakeEvents(), (Events{"cleanup 2", "close 2", "file object cleanup 2"}));
}

}  // namespace
