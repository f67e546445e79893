// Every input and output length from 0 to one past the largest structure on every virtual HID control
// and on writes: the status follows the lengths alone, and the driver never reports more bytes than the
// output holds (ASan watches that nothing outside the buffers is read or written).

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "vhid_fixture.h"

namespace gamepad_test {
namespace {

constexpr size_t kLongest = sizeof(QUORV_HID_CONFIG) + 1;

std::vector<UCHAR> Resized(std::vector<UCHAR> bytes, size_t length) {
  bytes.resize(length, 0x5A);
  return bytes;
}

// Requests whose content fails after the size checks, so that a handle keeps its state throughout.
TEST_F(VhidTest, EverySetUpLength) {
  HANDLE handle = Open();
  const std::vector<UCHAR> wrong_version = ConfigBytes(0, 2);
  const std::vector<UCHAR> pop_at_depth_zero = {0xB4};
  for (size_t input = 0; input <= kLongest; ++input) {
    for (size_t output = 0; output <= kLongest; ++output) {
      const ControlResult configure =
          Control(handle, IOCTL_QUORV_HID_CONFIGURE, Resized(wrong_version, input), output);
      ASSERT_EQ(configure.status,
                input < sizeof(QUORV_HID_CONFIG) ? STATUS_BUFFER_TOO_SMALL : STATUS_REVISION_MISMATCH)
          << "in " << input << " out " << output;
      const ControlResult describe =
          Control(handle, IOCTL_QUORV_HID_SET_REPORT_DESCRIPTOR, Resized(pop_at_depth_zero, input), output);
      ASSERT_EQ(describe.status, input == 0 ? STATUS_BUFFER_TOO_SMALL : STATUS_INVALID_PARAMETER)
          << "in " << input << " out " << output;
      for (ULONG code : {IOCTL_QUORV_HID_CREATE, IOCTL_QUORV_HID_START, IOCTL_QUORV_HID_GET_OPERATION,
                         IOCTL_QUORV_HID_COMPLETE_OPERATION, IOCTL_QUORV_HID_COMPLETE_OPERATION_DATA}) {
        ASSERT_EQ(Control(handle, code, Resized({}, input), output).status, STATUS_INVALID_DEVICE_STATE);
      }
      ASSERT_EQ(configure.information + describe.information, 0u);
    }
  }
}

TEST_F(VhidTest, EveryOperationLength) {
  HANDLE handle = Open();
  const auto device =
      CreateDevice(handle, QUORV_HID_FLAG_GET_FEATURE | QUORV_HID_FLAG_SET_FEATURE, kGamepadDescriptor);
  ASSERT_NE(device, nullptr);
  // A set-feature with its report ID inserted: the longest message, 14 + 5 bytes.
  auto operation = device->Send(winsim::vhf::OperationType::SetFeature, 3, {1, 2, 3, 4});
  constexpr size_t kMessage = QUORV_HID_OPERATION_FIXED_SIZE + 5;
  const std::vector<UCHAR> unknown = CompletionBytes(0x7FFFFFFF, STATUS_SUCCESS);
  const std::vector<UCHAR> unknown_data = CompletionDataBytes(0x7FFFFFFF, STATUS_SUCCESS, {}, 2);
  for (size_t input = 0; input <= kMessage + 1; ++input) {
    for (size_t output = 0; output <= kMessage + 1; ++output) {
      const ControlResult get = Control(handle, IOCTL_QUORV_HID_GET_OPERATION, Resized({}, input), output);
      ASSERT_LE(get.information, output);
      if (output < kMessage) {
        ASSERT_EQ(get.status, STATUS_BUFFER_TOO_SMALL) << "in " << input << " out " << output;
        ASSERT_EQ(get.information, 0u);
      } else {
        ASSERT_EQ(get.status, STATUS_SUCCESS) << "in " << input << " out " << output;
        ASSERT_EQ(get.information, kMessage);
        const HostOperation seen = ParseOperation(get);
        ASSERT_EQ(Complete(handle, seen.id, STATUS_SUCCESS), STATUS_SUCCESS);
        ASSERT_EQ(operation->Wait(kLongWait), STATUS_SUCCESS);
        operation = device->Send(winsim::vhf::OperationType::SetFeature, 3, {1, 2, 3, 4});
      }
      const ControlResult complete =
          Control(handle, IOCTL_QUORV_HID_COMPLETE_OPERATION, Resized(unknown, input), output);
      ASSERT_EQ(complete.status,
                input < sizeof(QUORV_HID_COMPLETION) ? STATUS_BUFFER_TOO_SMALL : STATUS_NOT_FOUND);
      const ControlResult complete_data =
          Control(handle, IOCTL_QUORV_HID_COMPLETE_OPERATION_DATA, Resized(unknown_data, input), output);
      ASSERT_EQ(complete_data.status,
                input < sizeof(QUORV_HID_COMPLETION_DATA) + 2 ? STATUS_BUFFER_TOO_SMALL : STATUS_NOT_FOUND);
      ASSERT_EQ(complete.information + complete_data.information, 0u);
    }
  }
}

// Writes of every length: an empty one never reaches the driver (the framework completes it), every
// other becomes an input report of exactly that length.
TEST_F(VhidTest, EveryWriteLength) {
  HANDLE handle = Open();
  const auto device = CreateDevice(handle, 0, kMouseDescriptor);
  ASSERT_NE(device, nullptr);
  for (size_t length = 0; length <= kLongest; ++length) {
    std::vector<UCHAR> bytes(length, static_cast<UCHAR>(length));
    OVERLAPPED overlapped{};
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(length), nullptr, &overlapped) &&
        GetLastError() == ERROR_IO_PENDING) {
      GetOverlappedResult(handle, &overlapped, &written, TRUE);
    }
    ASSERT_EQ(static_cast<NTSTATUS>(overlapped.Internal), STATUS_SUCCESS) << length;
    ASSERT_EQ(overlapped.InternalHigh, length);
  }
  // VHF took every write whole; the HID class above it kept only the length the mouse's report has.
  std::vector<size_t> submitted;
  for (const auto& report : device->InputReports()) submitted.push_back(report.bytes.size());
  EXPECT_EQ(submitted, std::vector<size_t>{4});
  for (const auto& report : device->DroppedInputReports()) submitted.push_back(report.bytes.size());
  std::sort(submitted.begin(), submitted.end());
  std::vector<size_t> every(kLongest);
  std::iota(every.begin(), every.end(), size_t{1});
  EXPECT_EQ(submitted, every);
}

}  // namespace
}  // namespace gamepad_test
