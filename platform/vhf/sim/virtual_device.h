#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/hid_report_descriptor.h"
#include "platform/sim/vhf_control.h"

namespace winsim::vhf::detail {

class VirtualDevice;

// An operation VHF handed to the source: its transfer packet points into `buffer`.
class PendingOperation final : public Operation {
 public:
  PendingOperation(std::shared_ptr<VirtualDevice> device, std::vector<UCHAR> buffer, UCHAR report_id,
                   ULONG context_size);

  std::optional<NTSTATUS> Wait(std::chrono::milliseconds timeout) override;
  std::vector<UCHAR> Buffer() const override;

  VHFOPERATIONHANDLE handle = nullptr;  // set once registered

  HID_XFER_PACKET* packet() { return &packet_; }
  void* context() { return context_.empty() ? nullptr : context_.data(); }
  const std::shared_ptr<VirtualDevice>& device() const { return device_; }
  void complete(NTSTATUS status);

 private:
  std::shared_ptr<VirtualDevice> device_;
  mutable std::mutex mutex_;
  std::condition_variable completed_;
  std::vector<UCHAR> buffer_;
  std::vector<UCHAR> context_;
  HID_XFER_PACKET packet_{};
  std::optional<NTSTATUS> status_;
};

class VirtualDevice final : public HidDevice, public std::enable_shared_from_this<VirtualDevice> {
 public:
  VirtualDevice(VHFHANDLE handle, const VHF_CONFIG& config);

  VHFHANDLE Handle() const override { return handle_; }
  VHF_CONFIG Config() const override;
  std::vector<UCHAR> ReportDescriptor() const override { return descriptor_; }
  bool Started() const override;
  bool Deleted() const override;
  NTSTATUS ClassStartStatus() const override;
  std::vector<InputReport> InputReports() const override;
  std::vector<InputReport> DroppedInputReports() const override;
  bool WaitForInputReports(size_t count, std::chrono::milliseconds timeout) const override;
  size_t ReadyNotifications() const override;
  std::shared_ptr<Operation> Send(OperationType type, UCHAR report_id, std::vector<UCHAR> buffer) override;
  bool SignalReadyForNextReadReport() override;

  NTSTATUS start();
  NTSTATUS submit(const HID_XFER_PACKET& packet);
  // Marks the device deleted, abandons what the source left outstanding, runs EvtVhfCleanup (with
  // `wait`, after every callback already running has returned) and waits for the world's HID class to
  // finish with the device.
  void remove(bool wait);
  void operation_finished(PendingOperation* operation);

 private:
  // Counts a callback into the source; false once the device is deleted (or not started by VhfStart and
  // the HID class, when asked).
  bool enter_callback(bool needs_start);
  void leave_callback();

  const VHFHANDLE handle_;
  VHF_CONFIG config_;
  std::vector<UCHAR> descriptor_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool started_ = false;
  bool deleted_ = false;
  NTSTATUS class_status_ = STATUS_PENDING;
  // What the HID parser made of the descriptor, once the class started the device.
  winsim::hid::ReportDescriptorCheck parsed_;
  // The HID collection's interface path while the device is started.
  std::u16string interface_path_;
  // The source may submit one report per notification when it does its own buffering.
  size_t submits_allowed_ = 0;
  size_t ready_notifications_ = 0;
  size_t callbacks_running_ = 0;
  std::vector<InputReport> reports_;
  std::vector<InputReport> dropped_;
  std::vector<PendingOperation*> outstanding_;
  // The world's HID class, when it has one, working through its operations after VhfStart.
  std::thread hid_class_;
};

// The operation behind a handle, taken out of the table; null when no such operation is outstanding.
std::shared_ptr<PendingOperation> take_operation(VHFOPERATIONHANDLE handle);
bool operation_outstanding(VHFOPERATIONHANDLE handle);
// VhfCreate returned this handle once (the device may be gone, and forgotten by every holder).
bool was_created(VHFHANDLE handle);
VHFOPERATIONHANDLE register_operation(std::shared_ptr<PendingOperation> operation);
VHFHANDLE register_device(const VHF_CONFIG& config);
// Null for a handle of no live device.
std::shared_ptr<VirtualDevice> live_device(VHFHANDLE handle);
// Takes the device out of the live list.
std::shared_ptr<VirtualDevice> unregister_device(VHFHANDLE handle);

}  // namespace winsim::vhf::detail
