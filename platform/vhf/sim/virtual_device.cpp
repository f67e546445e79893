// The HID class side of each virtual device, and the process-wide tables that VHF's handles name.

#include "virtual_device.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "device_names.h"
#include "irql.h"
#include "platform/sim/world.h"
#include "scripted_hid_class.h"

namespace winsim::vhf::detail {
namespace {

struct Tables {
  std::mutex mutex;
  std::condition_variable created;
  std::uintptr_t next_handle = 0x1000;
  std::vector<std::shared_ptr<VirtualDevice>> live;
  // Deleted devices stay reachable while a test or tool still holds them.
  std::map<std::uintptr_t, std::weak_ptr<VirtualDevice>> devices;
  std::map<std::uintptr_t, std::shared_ptr<PendingOperation>> operations;
  std::vector<std::weak_ptr<VirtualDevice>> created_order;
};

Tables& tables() {
  static auto* instance = new Tables;
  return *instance;
}

std::uintptr_t key_of(const void* handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

// Handles are counters rather than addresses, so a stale one never names a newer object.
void* next_handle(Tables& all) {
  all.next_handle += 4;
  return reinterpret_cast<void*>(all.next_handle);
}

const char* callback_name(OperationType type) {
  switch (type) {
    case OperationType::GetFeature:
      return "EvtVhfAsyncOperationGetFeature";
    case OperationType::SetFeature:
      return "EvtVhfAsyncOperationSetFeature";
    case OperationType::WriteReport:
      return "EvtVhfAsyncOperationWriteReport";
    case OperationType::GetInputReport:
      return "EvtVhfAsyncOperationGetInputReport";
  }
  return "an EvtVhfAsyncOperation callback";
}

// The path of the device's HID collection as the HID class registers it, named by the IDs the class reads
// from the device's attributes; the handle keeps the instances of equal IDs apart.
std::u16string hid_interface_path(const VHF_CONFIG& config, VHFHANDLE handle) {
  char text[128];
  std::snprintf(text, sizeof(text),
                "\\\\?\\HID#VID_%04X&PID_%04X#%llx&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                config.VendorID, config.ProductID, static_cast<unsigned long long>(key_of(handle)));
  return std::u16string(text, text + std::strlen(text));
}

class FinishedOperation final : public Operation {
 public:
  FinishedOperation(NTSTATUS status, std::vector<UCHAR> buffer)
      : status_(status), buffer_(std::move(buffer)) {}
  std::optional<NTSTATUS> Wait(std::chrono::milliseconds) override { return status_; }
  std::vector<UCHAR> Buffer() const override { return buffer_; }

 private:
  NTSTATUS status_;
  std::vector<UCHAR> buffer_;
};

}  // namespace

PendingOperation::PendingOperation(std::shared_ptr<VirtualDevice> device, std::vector<UCHAR> buffer,
                                   UCHAR report_id, ULONG context_size)
    : device_(std::move(device)), buffer_(std::move(buffer)), context_(context_size, 0) {
  packet_.reportBuffer = buffer_.empty() ? nullptr : buffer_.data();
  packet_.reportBufferLen = static_cast<ULONG>(buffer_.size());
  packet_.reportId = report_id;
}

std::optional<NTSTATUS> PendingOperation::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  completed_.wait_for(lock, timeout, [this] { return status_.has_value(); });
  return status_;
}

std::vector<UCHAR> PendingOperation::Buffer() const {
  std::lock_guard lock(mutex_);
  return buffer_;
}

void PendingOperation::complete(NTSTATUS status) {
  {
    std::lock_guard lock(mutex_);
    status_ = status;
  }
  completed_.notify_all();
  device_->operation_finished(this);
}

VirtualDevice::VirtualDevice(VHFHANDLE handle, const VHF_CONFIG& config)
    : handle_(handle),
      config_(config),
      descriptor_(config.ReportDescriptor, config.ReportDescriptor + config.ReportDescriptorLength) {
  config_.ReportDescriptor = descriptor_.data();
}

VHF_CONFIG VirtualDevice::Config() const {
  return config_;
}

bool VirtualDevice::Started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool VirtualDevice::Deleted() const {
  std::lock_guard lock(mutex_);
  return deleted_;
}

NTSTATUS VirtualDevice::ClassStartStatus() const {
  std::lock_guard lock(mutex_);
  return class_status_;
}

std::vector<InputReport> VirtualDevice::InputReports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::vector<InputReport> VirtualDevice::DroppedInputReports() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

bool VirtualDevice::WaitForInputReports(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return reports_.size() >= count; });
}

size_t VirtualDevice::ReadyNotifications() const {
  std::lock_guard lock(mutex_);
  return ready_notifications_;
}

bool VirtualDevice::enter_callback(bool needs_start) {
  std::lock_guard lock(mutex_);
  if (deleted_ || (needs_start && (!started_ || class_status_ != STATUS_SUCCESS))) return false;
  ++callbacks_running_;
  return true;
}

void VirtualDevice::leave_callback() {
  {
    std::lock_guard lock(mutex_);
    --callbacks_running_;
  }
  changed_.notify_all();
}

std::shared_ptr<Operation> VirtualDevice::Send(OperationType type, UCHAR report_id,
                                               std::vector<UCHAR> buffer) {
  PEVT_VHF_ASYNC_OPERATION callback = nullptr;
  switch (type) {
    case OperationType::GetFeature:
      callback = config_.EvtVhfAsyncOperationGetFeature;
      break;
    case OperationType::SetFeature:
      callback = config_.EvtVhfAsyncOperationSetFeature;
      break;
    case OperationType::WriteReport:
      callback = config_.EvtVhfAsyncOperationWriteReport;
      break;
    case OperationType::GetInputReport:
      callback = config_.EvtVhfAsyncOperationGetInputReport;
      break;
  }
  if (!enter_callback(true)) {
    return std::make_shared<FinishedOperation>(STATUS_INVALID_DEVICE_STATE, std::move(buffer));
  }
  if (callback == nullptr) {
    leave_callback();
    return std::make_shared<FinishedOperation>(STATUS_NOT_SUPPORTED, std::move(buffer));
  }
  auto operation = std::make_shared<PendingOperation>(shared_from_this(), std::move(buffer), report_id,
                                                      config_.OperationContextSize);
  {
    std::lock_guard lock(mutex_);
    outstanding_.push_back(operation.get());
  }
  const VHFOPERATIONHANDLE handle = register_operation(operation);
  {
    // VHF calls the source from the HID class's I/O path, at up to DISPATCH_LEVEL.
    const winsim::kmdf::detail::DispatchLevelCallback level(callback_name(type));
    callback(config_.VhfClientContext, handle, operation->context(), operation->packet());
  }
  leave_callback();
  return operation;
}

bool VirtualDevice::SignalReadyForNextReadReport() {
  if (config_.EvtVhfReadyForNextReadReport == nullptr || !enter_callback(true)) return false;
  {
    std::lock_guard lock(mutex_);
    ++submits_allowed_;
    ++ready_notifications_;
  }
  {
    const winsim::kmdf::detail::DispatchLevelCallback level("EvtVhfReadyForNextReadReport");
    config_.EvtVhfReadyForNextReadReport(config_.VhfClientContext);
  }
  leave_callback();
  return true;
}

NTSTATUS VirtualDevice::start() {
  winsim::hid::ReportDescriptorCheck parsed =
      winsim::hid::CheckReportDescriptor(descriptor_.data(), descriptor_.size());
  std::u16string path;
  {
    std::lock_guard lock(mutex_);
    if (started_ || deleted_) return STATUS_INVALID_DEVICE_STATE;
    started_ = true;
    class_status_ = parsed.status;
    if (parsed.accepted()) interface_path_ = path = hid_interface_path(config_, handle_);
    parsed_ = std::move(parsed);
  }
  if (path.empty()) {
    // VHF has handed the device to Plug and Play, and VhfStart succeeds: the HID class fails the device's
    // start afterwards, out of the source's sight.
    LogRefusedDevice(config_.VendorID, config_.ProductID, ClassStartStatus(), parsed_.refusal);
    return STATUS_SUCCESS;
  }
  winsim::kmdf::detail::add_system_interface(kHidInterfaceClass, path);
  // The HID class has its first read pending as soon as it has the device.
  SignalReadyForNextReadReport();
  if (const auto& hid_class = winsim::CurrentWorld().vhf_hid_class;
      hid_class && !hid_class->operations.empty()) {
    // Its own thread, as Windows sends operations while the source goes on.
    hid_class_ =
        std::thread([self = shared_from_this(), script = *hid_class] { RunScriptedHidClass(*self, script); });
  }
  return STATUS_SUCCESS;
}

NTSTATUS VirtualDevice::submit(const HID_XFER_PACKET& packet) {
  if (packet.reportBuffer == nullptr || packet.reportBufferLen == 0) return STATUS_INVALID_PARAMETER;
  const bool own_buffering = config_.EvtVhfReadyForNextReadReport != nullptr;
  InputReport report{packet.reportId, {packet.reportBuffer, packet.reportBuffer + packet.reportBufferLen}};
  std::optional<std::string> fault;
  {
    std::lock_guard lock(mutex_);
    if (!started_ || deleted_) return STATUS_INVALID_DEVICE_STATE;
    if (own_buffering) {
      if (submits_allowed_ == 0) return STATUS_INVALID_DEVICE_STATE;
      --submits_allowed_;
    }
    // VHF takes the report either way; the HID class reading it is what keeps or drops it.
    fault = class_status_ != STATUS_SUCCESS
                ? std::optional<std::string>("the device did not start")
                : parsed_.InputReportFault(packet.reportBuffer, packet.reportBufferLen);
    (fault ? dropped_ : reports_).push_back(report);
  }
  changed_.notify_all();
  if (fault) {
    LogDroppedInputReport(packet.reportId, packet.reportBuffer, packet.reportBufferLen, *fault);
  } else if (winsim::CurrentWorld().vhf_hid_class) {
    LogInputReport(packet.reportId, packet.reportBuffer, packet.reportBufferLen);
  }
  if (own_buffering) SignalReadyForNextReadReport();
  return STATUS_SUCCESS;
}

void VirtualDevice::remove(bool wait) {
  std::vector<PendingOperation*> abandoned;
  std::u16string path;
  {
    std::unique_lock lock(mutex_);
    deleted_ = true;
    path.swap(interface_path_);
    if (wait) changed_.wait(lock, [this] { return callbacks_running_ == 0; });
    abandoned = outstanding_;
  }
  if (!path.empty()) winsim::kmdf::detail::remove_system_interface(path);
  for (PendingOperation* operation : abandoned) {
    if (auto taken = take_operation(operation->handle)) taken->complete(STATUS_DEVICE_REMOVED);
  }
  if (config_.EvtVhfCleanup != nullptr) config_.EvtVhfCleanup(config_.VhfClientContext);
  // start() runs once, before any removal can, so hid_class_ is no longer written.
  if (hid_class_.joinable()) {
    if (hid_class_.get_id() == std::this_thread::get_id()) {
      hid_class_.detach();
    } else {
      hid_class_.join();
    }
  }
}

void VirtualDevice::operation_finished(PendingOperation* operation) {
  std::lock_guard lock(mutex_);
  std::erase(outstanding_, operation);
}

std::shared_ptr<PendingOperation> take_operation(VHFOPERATIONHANDLE handle) {
  auto& all = tables();
  std::lock_guard lock(all.mutex);
  const auto found = all.operations.find(key_of(handle));
  if (found == all.operations.end()) return nullptr;
  auto operation = std::move(found->second);
  all.operations.erase(found);
  return operation;
}

bool operation_outstanding(VHFOPERATIONHANDLE handle) {
  auto& all = tables();
  std::lock_guard lock(all.mutex);
  return all.operations.contains(key_of(handle));
}

bool was_created(VHFHANDLE handle) {
  auto& all = tables();
  std::lock_guard lock(all.mutex);
  return all.devices.contains(key_of(handle));
}

VHFOPERATIONHANDLE register_operation(std::shared_ptr<PendingOperation> operation) {
  auto& all = tables();
  std::lock_guard lock(all.mutex);
  operation->handle = next_handle(all);
  const VHFOPERATIONHANDLE handle = operation->handle;
  all.operations.emplace(key_of(handle), std::move(operation));
  return handle;
}

VHFHANDLE register_device(const VHF_CONFIG& config) {
  auto& all = tables();
  VHFHANDLE handle = nullptr;
  {
    std::lock_guard lock(all.mutex);
    handle = next_handle(all);
    auto device = std::make_shared<VirtualDevice>(handle, config);
    all.live.push_back(device);
    all.devices.emplace(key_of(handle), device);
    all.created_order.push_back(device);
  }
  all.created.notify_all();
  return handle;
}

std::shared_ptr<VirtualDevice> live_device(VHFHANDLE handle) {
  auto& all = tables();
  std::lock_guard lock(all.mutex);
  for (const auto& device : all.live) {
    if (device->Handle() == handle) return device;
  }
  return nullptr;
}

std::shared_ptr<VirtualDevice> unregister_device(VHFHANDLE handle) {
  auto& all = tables();
  std::lock_guard lock(all.mutex);
  const auto found = std::find_if(all.live.begin(), all.live.end(),
                                  [handle](const auto& device) { return device->Handle() == handle; });
  if (found == all.live.end()) return nullptr;
  auto device = *found;
  all.live.erase(found);
  return device;
}

}  // namespace winsim::vhf::detail

namespace winsim::vhf {

using detail::tables;

std::vector<std::shared_ptr<HidDevice>> Devices() {
  auto& all = tables();
  std::lock_guard lock(all.mutex);
  return {all.live.begin(), all.live.end()};
}

std::shared_ptr<HidDevice> WaitForDevice(size_t known, std::chrono::milliseconds timeout) {
  auto& all = tables();
  std::unique_lock lock(all.mutex);
  if (!all.created.wait_for(lock, timeout, [&] { return all.created_order.size() > known; })) return nullptr;
  return all.created_order.back().lock();
}

std::shared_ptr<HidDevice> DeviceOf(VHFHANDLE handle) {
  auto& all = tables();
  std::lock_guard lock(all.mutex);
  const auto found = all.devices.find(detail::key_of(handle));
  return found == all.devices.end() ? nullptr : found->second.lock();
}

size_t CreatedDevices() {
  auto& all = tables();
  std::lock_guard lock(all.mutex);
  return all.created_order.size();
}

}  // namespace winsim::vhf
