#pragma once

// The gamepad driver's virtual HID control device as user mode reaches it: one overlapped handle on
// "\\.\QuorvGamepad" per virtual HID device, its set-up controls, input reports, and the get-operation
// requests that wait in the driver until Windows sends the device an operation. Every failure names its
// control with the driver's NTSTATUS and the Win32 error.

#include <platform/win32.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "common/error.h"
#include "hid_rules.h"
#include "platform/owned_handle.h"

namespace quorv::host {

// One operation the driver handed over. Id 0 is a ready-for-input notification (type GetInputReport),
// which the host answers with the next input report.
struct HidOperation {
  HidOperationType type = HidOperationType::GetFeature;
  std::uint32_t id = 0;
  std::uint8_t report_id = 0;
  std::uint32_t length = 0;           // bytes asked for by a get, or the payload's length
  std::vector<std::uint8_t> payload;  // set-feature and write only
  bool ready_notification() const { return id == 0; }
};

class HidControlDevice {
 public:
  static std::expected<HidControlDevice, Error> open();

  std::expected<void, Error> configure(std::uint32_t flags, std::uint16_t vendor_id, std::uint16_t product_id,
                                       std::uint16_t version);
  std::expected<void, Error> set_report_descriptor(const std::vector<std::uint8_t>& descriptor);
  std::expected<void, Error> create();
  std::expected<void, Error> start();
  // Writes one input report (the device does not take them on demand).
  std::expected<void, Error> write_report(const std::vector<std::uint8_t>& report);
  std::expected<void, Error> complete(std::uint32_t id, std::int32_t status);
  std::expected<void, Error> complete_with_data(std::uint32_t id, std::int32_t status,
                                                const std::vector<std::uint8_t>& data);

  HANDLE get() const { return handle_.get(); }
  // Closing the handle removes the device; requests still pending must have been cancelled.
  void close() { handle_.reset(); }

 private:
  explicit HidControlDevice(OwnedHandle handle) : handle_(std::move(handle)) {}
  std::expected<void, Error> control(DWORD code, const char* name, const void* input, DWORD input_size);

  OwnedHandle handle_;
};

// A get-operation request kept pending in the driver; its event is set once the driver answers.
class HidOperationRequest {
 public:
  static std::expected<HidOperationRequest, Error> make();
  HidOperationRequest(HidOperationRequest&&) = default;
  HidOperationRequest& operator=(HidOperationRequest&&) = default;

  std::expected<void, Error> send(HANDLE device);
  HANDLE event() const { return event_.get(); }
  // The operation once the driver answered, nullopt while the request is pending.
  std::expected<std::optional<HidOperation>, Error> result(HANDLE device);
  // Cancels the request if it is pending and waits until the driver let go of its buffer.
  void cancel(HANDLE device);

 private:
  explicit HidOperationRequest(OwnedHandle event);

  OwnedHandle event_;
  // Owned apart from the request object, so that moving it never moves what the driver writes to.
  std::unique_ptr<OVERLAPPED> overlapped_;
  std::vector<std::uint8_t> buffer_;
  bool pending_ = false;
};

}  // namespace quorv::host
