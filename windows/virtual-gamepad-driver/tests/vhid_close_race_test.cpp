// The host's calls on a handle against that handle's close. Overlapped requests outlive the handle, so
// a write, a start or a completion can still run in the driver while its cleanup deletes the VHF
// device. The VHF stand-in ends the process for any call on a deleted device and for a second
// completion of an operation, as Windows would crash or corrupt memory; surviving many rounds, under
// the thread sanitizer too, is the claim.

#include <platform/owned_handle.h>

#include <atomic>
#include <memory>
#include <thread>

#include "vhid_fixture.h"

namespace gamepad_test {
namespace {

using winsim::vhf::OperationType;

constexpr ULONG kGetAndSetFeature = QUORV_HID_FLAG_GET_FEATURE | QUORV_HID_FLAG_SET_FEATURE;
constexpr int kRounds = 200;

// One host call sent overlapped with an event of its own, so that it can be waited for once its handle
// is gone (GetOverlappedResult needs the handle). Whatever it returns, it is over when this is
// destroyed.
class InFlight {
 public:
  InFlight(HANDLE handle, ULONG code, std::vector<UCHAR> input) : data_(std::move(input)) {
    overlapped_.hEvent = event_.get();
    pending_ = !DeviceIoControl(handle, code, data_.empty() ? nullptr : data_.data(),
                                static_cast<DWORD>(data_.size()), nullptr, 0, nullptr, &overlapped_) &&
               GetLastError() == ERROR_IO_PENDING;
  }
  // A write of the report.
  InFlight(HANDLE handle, std::vector<UCHAR> report) : data_(std::move(report)) {
    overlapped_.hEvent = event_.get();
    pending_ = !WriteFile(handle, data_.data(), static_cast<DWORD>(data_.size()), nullptr, &overlapped_) &&
               GetLastError() == ERROR_IO_PENDING;
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  ~InFlight() {
    if (pending_) WaitForSingleObject(event_.get(), INFINITE);
  }

 private:
  quorv::OwnedHandle event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::vector<UCHAR> data_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
};

// Even rounds start the device before the race and hold two of Windows' operations for the host to
// complete in it; odd rounds start it in the race.
TEST_F(VhidTest, HostCallsRacingCloseNeverReachADeletedDevice) {
  const std::vector<UCHAR> report = {1, 0x0F, 0x00, 0x80, 0x80, 0x7F, 0x7F};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    HANDLE handle = Open();
    ASSERT_EQ(Control(handle, IOCTL_QUORV_HID_CONFIGURE, ConfigBytes(kGetAndSetFeature), 0).status,
              STATUS_SUCCESS);
    ASSERT_EQ(Control(handle, IOCTL_QUORV_HID_SET_REPORT_DESCRIPTOR, kGamepadDescriptor, 0).status,
              STATUS_SUCCESS);
    const size_t known = winsim::vhf::CreatedDevices();
    ASSERT_EQ(Control(handle, IOCTL_QUORV_HID_CREATE, {}, 0).status, STATUS_SUCCESS);
    const auto device = winsim::vhf::WaitForDevice(known, kLongWait);
    ASSERT_NE(device, nullptr);

    const bool started_before = round % 2 == 0;
    std::vector<std::shared_ptr<winsim::vhf::Operation>> windows_operations;
    std::vector<ULONG> held;
    if (started_before) {
      ASSERT_EQ(Control(handle, IOCTL_QUORV_HID_START, {}, 0).status, STATUS_SUCCESS);
      windows_operations.push_back(device->Send(OperationType::GetFeature, 3, std::vector<UCHAR>(5)));
      windows_operations.push_back(device->Send(OperationType::SetFeature, 3, {3, 1, 2, 3, 4}));
      held.push_back(TakeOperation(handle).id);
      held.push_back(TakeOperation(handle).id);
    }

    std::atomic<bool> go{false};
    std::thread host([&] {
      while (!go.load()) std::this_thread::yield();
      std::vector<std::unique_ptr<InFlight>> calls;
      if (!started_before)
        calls.push_back(std::make_unique<InFlight>(handle, IOCTL_QUORV_HID_START, std::vector<UCHAR>{}));
      calls.push_back(std::make_unique<InFlight>(handle, report));
      if (started_before) {
        calls.push_back(std::make_unique<InFlight>(handle, IOCTL_QUORV_HID_COMPLETE_OPERATION_DATA,
                                                   CompletionDataBytes(held[0], STATUS_SUCCESS, {3, 9})));
        calls.push_back(std::make_unique<InFlight>(handle, IOCTL_QUORV_HID_COMPLETE_OPERATION,
                                                   CompletionBytes(held[1], STATUS_SUCCESS)));
      }
      calls.push_back(std::make_unique<InFlight>(handle, report));
    });
    go = true;
    Close(handle);
    host.join();

    EXPECT_TRUE(device->Deleted());
    for (const auto& operation : windows_operations) {
      const auto status = operation->Wait(kLongWait);
      ASSERT_TRUE(status.has_value());
      EXPECT_TRUE(*status == STATUS_SUCCESS || *status == STATUS_CANCELLED) << std::hex << *status;
    }
  }
}

}  // namespace
}  // namespace gamepad_test
