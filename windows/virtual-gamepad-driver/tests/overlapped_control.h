#pragma once

// I/O controls sent overlapped, so that a test sees the driver's exact NTSTATUS (OVERLAPPED.Internal)
// rather than its Win32 mapping, and can leave a request pending while it does something else.

#include <platform/kmdf.h>
#include <platform/win32.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace gamepad_test {

// Waits for something another thread makes true; false if it never happens in a long time.
inline bool Eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct ControlResult {
  NTSTATUS status = STATUS_PENDING;
  ULONG_PTR information = 0;
  std::vector<UCHAR> output;
};

// One I/O control in flight; the output buffer starts as 0xCD bytes.
class PendingControl {
 public:
  PendingControl(HANDLE handle, ULONG code, std::vector<UCHAR> input, size_t output_size)
      : handle_(handle), input_(std::move(input)) {
    result_.output.assign(output_size, 0xCD);
    if (!DeviceIoControl(handle, code, input_.empty() ? nullptr : input_.data(),
                         static_cast<DWORD>(input_.size()),
                         result_.output.empty() ? nullptr : result_.output.data(),
                         static_cast<DWORD>(output_size), nullptr, &overlapped_)) {
      pending_ = GetLastError() == ERROR_IO_PENDING;
    }
  }
  PendingControl(const PendingControl&) = delete;
  PendingControl& operator=(const PendingControl&) = delete;

  bool Done() {
    DWORD transferred = 0;
    return !pending_ || GetOverlappedResult(handle_, &overlapped_, &transferred, FALSE) ||
           GetLastError() != ERROR_IO_INCOMPLETE;
  }
  ControlResult Wait() {
    DWORD transferred = 0;
    if (pending_) GetOverlappedResult(handle_, &overlapped_, &transferred, TRUE);
    pending_ = false;
    result_.status = static_cast<NTSTATUS>(overlapped_.Internal);
    result_.information = overlapped_.InternalHigh;
    return result_;
  }

 private:
  HANDLE handle_;
  std::vector<UCHAR> input_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  ControlResult result_;
};

inline ControlResult Control(HANDLE handle, ULONG code, const std::vector<UCHAR>& input, size_t output_size) {
  return PendingControl(handle, code, input, output_size).Wait();
}

}  // namespace gamepad_test
