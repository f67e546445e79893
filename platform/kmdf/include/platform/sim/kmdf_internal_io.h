#pragma once

// The stand-in's way for a driver above a device to send it internal device controls, as IoCallDriver
// sends IRP_MJ_INTERNAL_DEVICE_CONTROL: the request reaches the device's queues as a framework request
// of type WdfRequestTypeDeviceControlInternal, with Argument1, Argument2 and the control code in
// Parameters.Others, and no buffers. The sender may leave it pending, wait for it, or cancel it as
// IoCancelIrp does. System code never includes this header.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/kmdf.h"

namespace winsim::kmdf {

namespace detail {
class Device;
class Request;
struct RequestBuffers;
}  // namespace detail

struct InternalIoResult {
  NTSTATUS status = STATUS_PENDING;
  ULONG_PTR information = 0;
  friend bool operator==(const InternalIoResult&, const InternalIoResult&) = default;
};

// Runs once, on whichever thread completes the request (the sender's own, inside Send, when the driver
// completes it at once), before waiters see the request completed.
using InternalIoCompletion = std::function<void(const InternalIoResult&)>;

// One request on its way: what the sender keeps of it.
class InternalIoRequest {
 public:
  struct Token {};
  explicit InternalIoRequest(Token) {}

  bool Completed() const;
  // The result once the request is completed.
  InternalIoResult Wait() const;
  // Null when the request was not completed within the time.
  std::optional<InternalIoResult> WaitFor(std::chrono::milliseconds timeout) const;
  // Asks for the request to be cancelled, as IoCancelIrp does: a queue still holding it lets it go, and
  // a driver's cancel routine runs. False when it was already completed. The request completes when
  // whoever has it completes it, usually with STATUS_CANCELLED.
  bool Cancel();

 private:
  friend class InternalIoTarget;
  void finish(const InternalIoResult& result, const InternalIoCompletion& on_complete);

  mutable std::mutex mutex_;
  mutable std::condition_variable completed_;
  detail::Request* request_ = nullptr;  // while the driver or a queue has it
  bool done_ = false;
  InternalIoResult result_;
};

// A device that requests are sent to. Like the device object a driver above keeps a reference on, it
// stays valid after the device was removed: requests sent then fail with STATUS_DEVICE_REMOVED.
class InternalIoTarget {
 public:
  explicit InternalIoTarget(WDFDEVICE device);
  ~InternalIoTarget();
  InternalIoTarget(const InternalIoTarget&) = delete;
  InternalIoTarget& operator=(const InternalIoTarget&) = delete;

  // A device without a queue for internal device controls fails the request with
  // STATUS_INVALID_DEVICE_REQUEST. Scriptable as "IoCallDriver" (target: the device): the request then
  // fails with the scripted status without reaching the device.
  std::shared_ptr<InternalIoRequest> Send(ULONG io_control_code, PVOID argument1, PVOID argument2 = nullptr,
                                          InternalIoCompletion on_complete = {});
  // Sends and waits for the result.
  InternalIoResult Call(ULONG io_control_code, PVOID argument1, PVOID argument2 = nullptr);
  // A device I/O control from a driver above with its own input and output buffers, as the UMDF reflector
  // hands a HID class driver's request to a UMDF driver: a framework request of type
  // WdfRequestTypeDeviceControl whose buffers are these (a zero length gives the driver an empty buffer).
  // The buffers must outlive the request. Scriptable and refused as Send is.
  std::shared_ptr<InternalIoRequest> SendDeviceControl(ULONG io_control_code, PVOID input,
                                                       size_t input_length, PVOID output,
                                                       size_t output_length,
                                                       InternalIoCompletion on_complete = {});
  // The device was removed (it is being deleted or is gone).
  bool Removed() const;

 private:
  std::shared_ptr<InternalIoRequest> send(const WDF_REQUEST_PARAMETERS& parameters,
                                          const detail::RequestBuffers& buffers,
                                          InternalIoCompletion on_complete);

  detail::Device* device_;
};

}  // namespace winsim::kmdf
