// Internal device controls from a driver above: requests without a file or buffers, handed to the
// device's queue for their type as the I/O manager hands an IRP to the framework.

#include "platform/sim/kmdf_internal_io.h"

#include "device.h"
#include "platform/sim/call_script.h"
#include "queue.h"
#include "request.h"

namespace winsim::kmdf {

bool InternalIoRequest::Completed() const {
  std::lock_guard lock(mutex_);
  return done_;
}

InternalIoResult InternalIoRequest::Wait() const {
  std::unique_lock lock(mutex_);
  completed_.wait(lock, [this] { return done_; });
  return result_;
}

std::optional<InternalIoResult> InternalIoRequest::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  if (!completed_.wait_for(lock, timeout, [this] { return done_; })) return std::nullopt;
  return result_;
}

bool InternalIoRequest::Cancel() {
  detail::Request* request = nullptr;
  {
    // The reference is taken before finish() can clear the pointer, so the request outlives its
    // completion while it is being cancelled here.
    std::lock_guard lock(mutex_);
    if (done_ || request_ == nullptr) return false;
    request = request_;
    request->reference();
  }
  request->cancel();
  request->dereference();
  return true;
}

void InternalIoRequest::finish(const InternalIoResult& result, const InternalIoCompletion& on_complete) {
  {
    std::lock_guard lock(mutex_);
    request_ = nullptr;
  }
  if (on_complete) on_complete(result);
  {
    std::lock_guard lock(mutex_);
    result_ = result;
    done_ = true;
  }
  completed_.notify_all();
}

InternalIoTarget::InternalIoTarget(WDFDEVICE device)
    : device_(detail::as<detail::Device>(device, detail::ObjectType::Device, "InternalIoTarget")) {
  device_->reference();
}

InternalIoTarget::~InternalIoTarget() {
  device_->dereference();
}

bool InternalIoTarget::Removed() const {
  return device_->deleting();
}

std::shared_ptr<InternalIoRequest> InternalIoTarget::Send(ULONG io_control_code, PVOID argument1,
                                                          PVOID argument2, InternalIoCompletion on_complete) {
  WDF_REQUEST_PARAMETERS parameters;
  WDF_REQUEST_PARAMETERS_INIT(&parameters);
  parameters.Type = WdfRequestTypeDeviceControlInternal;
  parameters.Parameters.Others.Arg1 = argument1;
  parameters.Parameters.Others.Arg2 = argument2;
  parameters.Parameters.Others.IoControlCode = io_control_code;
  return send(parameters, detail::RequestBuffers{}, std::move(on_complete));
}

std::shared_ptr<InternalIoRequest> InternalIoTarget::SendDeviceControl(ULONG io_control_code, PVOID input,
                                                                       size_t input_length, PVOID output,
                                                                       size_t output_length,
                                                                       InternalIoCompletion on_complete) {
  WDF_REQUEST_PARAMETERS parameters;
  WDF_REQUEST_PARAMETERS_INIT(&parameters);
  parameters.Type = WdfRequestTypeDeviceControl;
  parameters.Parameters.DeviceIoControl.IoControlCode = io_control_code;
  parameters.Parameters.DeviceIoControl.InputBufferLength = input_length;
  parameters.Parameters.DeviceIoControl.OutputBufferLength = output_length;
  return send(parameters, detail::RequestBuffers{true, input, input_length, true, output, output_length},
              std::move(on_complete));
}

std::shared_ptr<InternalIoRequest> InternalIoTarget::send(const WDF_REQUEST_PARAMETERS& parameters,
                                                          const detail::RequestBuffers& buffers,
                                                          InternalIoCompletion on_complete) {
  auto sent = std::make_shared<InternalIoRequest>(InternalIoRequest::Token{});
  // A scripted failure stands for the I/O manager failing the IRP before the device sees it.
  if (const auto script = winsim::detail::OnCall("IoCallDriver", winsim::TargetOf(device_));
      script.failed()) {
    sent->finish({static_cast<NTSTATUS>(script.error), 0}, on_complete);
    return sent;
  }
  detail::Queue* queue = nullptr;
  bool removed = false;
  {
    std::lock_guard lock(detail::framework_mutex());
    removed = device_->deleting();
    if (!removed) queue = device_->queue_for(parameters.Type);
    if (queue != nullptr) queue->reference();
  }
  if (removed || queue == nullptr) {
    sent->finish({removed ? STATUS_DEVICE_REMOVED : STATUS_INVALID_DEVICE_REQUEST, 0}, on_complete);
    return sent;
  }
  auto completion = [sent, on_complete](NTSTATUS status, ULONG_PTR information) {
    sent->finish({status, information}, on_complete);
  };
  NTSTATUS status = STATUS_SUCCESS;
  auto* request = detail::create_object<detail::Request>(nullptr, nullptr, status, device_, nullptr,
                                                         parameters, buffers, std::move(completion));
  if (request == nullptr) {
    queue->dereference();
    sent->finish({status, 0}, on_complete);
    return sent;
  }
  {
    std::lock_guard lock(sent->mutex_);
    sent->request_ = request;
  }
  queue->enqueue(request, true);
  queue->dereference();
  return sent;
}

InternalIoResult InternalIoTarget::Call(ULONG io_control_code, PVOID argument1, PVOID argument2) {
  return Send(io_control_code, argument1, argument2)->Wait();
}

}  // namespace winsim::kmdf
