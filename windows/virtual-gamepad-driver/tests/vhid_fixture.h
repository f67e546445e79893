#pragma once

// Starts the gamepad driver with its virtual HID control device for each test and opens handles on
// "\\.\QuorvGamepad" as the host service does. The scripted HID class of the VHF stand-in
// (platform/sim/vhf_control.h) plays Windows above each virtual HID device a handle creates.

#include <gtest/gtest.h>
#include <platform/kmdf.h>
#include <platform/sim/call_script.h>
#include <platform/sim/kmdf_control.h>
#include <platform/sim/vhf_control.h>
#include <platform/win32.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver.h"
#include "overlapped_control.h"

namespace gamepad_test {

inline constexpr std::u16string_view kVhidService = u"QuorvGamepad";
inline constexpr std::chrono::milliseconds kLongWait{20000};

// A boot-protocol mouse: one unnumbered 4-byte input report.
inline const std::vector<UCHAR> kMouseDescriptor = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19,
    0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x05, 0x81, 0x03, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09,
    0x38, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0xC0, 0xC0};

// A gamepad with numbered reports: input 1 (7 bytes), output 2 (3 bytes), feature 3 (5 bytes), each
// counting the report ID byte.
inline const std::vector<UCHAR> kGamepadDescriptor = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x10, 0x15, 0x00, 0x25,
    0x01, 0x75, 0x01, 0x95, 0x10, 0x81, 0x02, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x32, 0x09, 0x35,
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0x85, 0x02, 0x06, 0x00, 0xFF, 0x09,
    0x01, 0x75, 0x08, 0x95, 0x02, 0x91, 0x02, 0x85, 0x03, 0x09, 0x02, 0x95, 0x04, 0xB1, 0x02, 0xC0};

template <class T>
std::vector<UCHAR> BytesOf(const T& value) {
  std::vector<UCHAR> bytes(sizeof(value));
  std::memcpy(bytes.data(), &value, sizeof(value));
  return bytes;
}

inline std::vector<UCHAR> ConfigBytes(ULONG flags, ULONG version = QUORV_HID_CONFIG_VERSION) {
  return BytesOf(QUORV_HID_CONFIG{version, flags, 0x1234, 0x5678, 0x0102, 0});
}

inline std::vector<UCHAR> CompletionBytes(ULONG id, NTSTATUS status) {
  return BytesOf(QUORV_HID_COMPLETION{id, status});
}

inline std::vector<UCHAR> CompletionDataBytes(ULONG id, NTSTATUS status, const std::vector<UCHAR>& data,
                                              std::optional<ULONG> length_field = {}) {
  std::vector<UCHAR> bytes =
      BytesOf(QUORV_HID_COMPLETION_DATA{id, status, length_field.value_or(static_cast<ULONG>(data.size()))});
  bytes.resize(sizeof(QUORV_HID_COMPLETION_DATA) + data.size());
  if (!data.empty()) std::memcpy(bytes.data() + sizeof(QUORV_HID_COMPLETION_DATA), data.data(), data.size());
  return bytes;
}

// An input report written to the handle: the driver's status and the byte count.
inline NTSTATUS Write(HANDLE handle, const std::vector<UCHAR>& bytes, DWORD* written) {
  OVERLAPPED overlapped{};
  *written = 0;
  if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped) &&
      GetLastError() == ERROR_IO_PENDING) {
    GetOverlappedResult(handle, &overlapped, written, TRUE);
  }
  *written = static_cast<DWORD>(overlapped.InternalHigh);
  return static_cast<NTSTATUS>(overlapped.Internal);
}

// A get-operation answer taken apart.
struct HostOperation {
  NTSTATUS status = STATUS_PENDING;
  ULONG_PTR information = 0;
  ULONG type = 0;
  ULONG id = 0;
  UCHAR report_id = 0;
  ULONG length = 0;
  std::vector<UCHAR> payload;  // the bytes from offset 13 up to the byte count, the trailing 0 excluded
};

inline HostOperation ParseOperation(const ControlResult& result) {
  HostOperation operation;
  operation.status = result.status;
  operation.information = result.information;
  if (!NT_SUCCESS(result.status) || result.information < QUORV_HID_OPERATION_FIXED_SIZE) return operation;
  QUORV_HID_OPERATION header;
  std::memcpy(&header, result.output.data(), sizeof(header));
  operation.type = header.Type;
  operation.id = header.Id;
  operation.report_id = header.ReportId;
  operation.length = header.Length;
  operation.payload.assign(result.output.begin() + sizeof(header),
                           result.output.begin() + static_cast<std::ptrdiff_t>(result.information) - 1);
  return operation;
}

class VhidTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(winsim::kmdf::StartDriver(kVhidService, DriverEntry), STATUS_SUCCESS);
    ASSERT_EQ(winsim::kmdf::AddDevice(kVhidService, {u"ROOT\\QuorvGamepadHid"}), STATUS_SUCCESS);
  }
  void TearDown() override {
    winsim::ClearCallScripts();
    for (HANDLE handle : handles_) CloseHandle(handle);
    winsim::kmdf::StopDriver(kVhidService);
  }

  HANDLE Open() {
    HANDLE handle =
        CreateFileW(reinterpret_cast<LPCWSTR>(u"\\\\.\\QuorvGamepad"), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    handles_.push_back(handle);
    return handle;
  }
  void Close(HANDLE handle) {
    std::erase(handles_, handle);
    CloseHandle(handle);
  }

  // Configures, describes, creates and starts the handle's device; the HID class's view of it.
  std::shared_ptr<winsim::vhf::HidDevice> CreateDevice(HANDLE handle, ULONG flags,
                                                       const std::vector<UCHAR>& descriptor) {
    EXPECT_EQ(Control(handle, IOCTL_QUORV_HID_CONFIGURE, ConfigBytes(flags), 0).status, STATUS_SUCCESS);
    EXPECT_EQ(Control(handle, IOCTL_QUORV_HID_SET_REPORT_DESCRIPTOR, descriptor, 0).status, STATUS_SUCCESS);
    const size_t known = winsim::vhf::CreatedDevices();
    EXPECT_EQ(Control(handle, IOCTL_QUORV_HID_CREATE, {}, 0).status, STATUS_SUCCESS);
    auto device = winsim::vhf::WaitForDevice(known, kLongWait);
    EXPECT_NE(device, nullptr);
    EXPECT_EQ(Control(handle, IOCTL_QUORV_HID_START, {}, 0).status, STATUS_SUCCESS);
    return device;
  }

  // The next operation the driver hands to the handle, waiting for one to arrive.
  static HostOperation TakeOperation(HANDLE handle, size_t output_size = 64) {
    PendingControl request(handle, IOCTL_QUORV_HID_GET_OPERATION, {}, output_size);
    EXPECT_TRUE(Eventually([&] { return request.Done(); }));
    return ParseOperation(request.Wait());
  }

  static NTSTATUS Complete(HANDLE handle, ULONG id, NTSTATUS status) {
    return Control(handle, IOCTL_QUORV_HID_COMPLETE_OPERATION, CompletionBytes(id, status), 0).status;
  }
  static NTSTATUS CompleteData(HANDLE handle, ULONG id, NTSTATUS status, const std::vector<UCHAR>& data) {
    return Control(handle, IOCTL_QUORV_HID_COMPLETE_OPERATION_DATA, CompletionDataBytes(id, status, data), 0)
        .status;
  }

  std::vector<HANDLE> handles_;
};

}  // namespace gamepad_test
