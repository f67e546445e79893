#include "queue.h"

#include <algorithm>

#include "device.h"
#include "file_object.h"
#include "irql.h"
#include "request.h"

namespace winsim::kmdf::detail {

Queue::Queue(Device* device, const WDF_IO_QUEUE_CONFIG& config)
    : Object(ObjectType::Queue), device_(device), config_(config) {
  if (config_.DispatchType != WdfIoQueueDispatchManual) worker_ = std::thread([this] { worker_loop(); });
}

Queue::~Queue() {
  // A queue that never became live was never deleted.
  if (worker_.joinable()) {
    {
      std::lock_guard lock(framework_mutex());
      stopping_ = true;
    }
    worker_wake_.notify_all();
    worker_.join();
  }
}

bool Queue::can_present() const {
  switch (config_.DispatchType) {
    case WdfIoQueueDispatchSequential:
      return presented_ == 0;
    case WdfIoQueueDispatchParallel:
      return presented_ < config_.Settings.Parallel.NumberOfPresentedRequests;
    default:
      return false;
  }
}

void Queue::enqueue(Request* request, bool sender_thread) {
  bool present_now = false;
  bool refused = false;
  {
    std::lock_guard lock(framework_mutex());
    if (request->cancelled || deleting() || !accepting_) {
      refused = true;
    } else if (sender_thread && waiting_.empty() && can_present() &&
               (current_irql() == PASSIVE_LEVEL || !passive_execution())) {
      // A passive-level queue gets a request sent at DISPATCH_LEVEL from its own thread, as the
      // framework hands it to a worker.
      present_now = true;
      ++presented_;
      presented_requests_.push_back(request);
      reference();
      request->presenting_queue = this;
      request->state = Request::State::DriverOwned;
    } else {
      waiting_.push_back(request);
      request->holding_queue = this;
      request->state = Request::State::Queued;
    }
  }
  if (refused) {
    {
      std::lock_guard lock(framework_mutex());
      request->state = Request::State::DriverOwned;
    }
    // What reaches a purged queue from the I/O manager is cancelled, as the framework does. A request a
    // driver forwards that was cancelled meanwhile, or meets a purge under way, is cancelled in the queue:
    // through EvtIoCanceledOnQueue when the driver has one.
    if (sender_thread) {
      request->complete(STATUS_CANCELLED);
    } else {
      finish_cancelled(request);
    }
  } else if (present_now) {
    present(request);
  } else {
    wake_worker();
  }
}

void Queue::presented_request_left(Request* request) {
  std::vector<std::function<void()>> drained;
  {
    std::lock_guard lock(framework_mutex());
    --presented_;
    std::erase(presented_requests_, request);
    if (presented_ == 0) drained.swap(drained_callbacks_);
  }
  for (auto& callback : drained) callback();
  wake_worker();
}

bool Queue::accepting() const {
  std::lock_guard lock(framework_mutex());
  return accepting_ && !deleting();
}

void Queue::purge(std::function<void()> drained) {
  std::deque<Request*> waiting;
  std::vector<Request*> held;
  bool drained_now = false;
  {
    std::lock_guard lock(framework_mutex());
    accepting_ = false;
    waiting.swap(waiting_);
    for (Request* request : waiting) {
      request->holding_queue = nullptr;
      request->state = Request::State::DriverOwned;
    }
    for (Request* request : presented_requests_) {
      if (request->cancel_routine != nullptr) {
        request->reference();
        held.push_back(request);
      }
    }
    drained_now = presented_ == 0;
    if (!drained_now) drained_callbacks_.push_back(std::move(drained));
  }
  for (Request* request : waiting) finish_cancelled(request);
  for (Request* request : held) {
    request->cancel();
    request->dereference();
  }
  if (drained_now && drained) drained();
}

void Queue::start() {
  {
    std::lock_guard lock(framework_mutex());
    accepting_ = true;
  }
  wake_worker();
}

void Queue::wake_worker() {
  if (config_.DispatchType == WdfIoQueueDispatchManual) return;
  {
    std::lock_guard lock(framework_mutex());
    worker_woken_ = true;
  }
  worker_wake_.notify_all();
}

void Queue::worker_loop() {
  std::unique_lock lock(framework_mutex());
  for (;;) {
    worker_wake_.wait(lock, [this] { return worker_woken_ || stopping_; });
    if (stopping_) return;
    worker_woken_ = false;
    lock.unlock();
    present_waiting();
    lock.lock();
  }
}

void Queue::present_waiting() {
  for (;;) {
    Request* request = nullptr;
    {
      std::lock_guard lock(framework_mutex());
      if (waiting_.empty() || !can_present() || deleting()) return;
      request = waiting_.front();
      waiting_.pop_front();
      ++presented_;
      presented_requests_.push_back(request);
      reference();
      request->holding_queue = nullptr;
      request->presenting_queue = this;
      request->state = Request::State::DriverOwned;
    }
    present(request);
  }
}

bool Queue::callbacks_raised() const {
  return !passive_execution() && !device_->driver()->user_mode();
}

void Queue::present(Request* request) {
  const DispatchLevelCallback level("an I/O queue callback", callbacks_raised());
  const auto& parameters = request->parameters();
  const auto queue = handle<WDFQUEUE>();
  const auto handle = request->handle<WDFREQUEST>();
  switch (parameters.Type) {
    case WdfRequestTypeRead:
      if (config_.EvtIoRead != nullptr)
        return config_.EvtIoRead(queue, handle, parameters.Parameters.Read.Length);
      break;
    case WdfRequestTypeWrite:
      if (config_.EvtIoWrite != nullptr) {
        return config_.EvtIoWrite(queue, handle, parameters.Parameters.Write.Length);
      }
      break;
    case WdfRequestTypeDeviceControl:
      if (config_.EvtIoDeviceControl != nullptr) {
        const auto& control = parameters.Parameters.DeviceIoControl;
        return config_.EvtIoDeviceControl(queue, handle, control.OutputBufferLength,
                                          control.InputBufferLength, control.IoControlCode);
      }
      break;
    case WdfRequestTypeDeviceControlInternal:
      if (config_.EvtIoInternalDeviceControl != nullptr) {
        const auto& control = parameters.Parameters.DeviceIoControl;
        return config_.EvtIoInternalDeviceControl(queue, handle, control.OutputBufferLength,
                                                  control.InputBufferLength, control.IoControlCode);
      }
      break;
    default:
      break;
  }
  if (config_.EvtIoDefault != nullptr) return config_.EvtIoDefault(queue, handle);
  // A queue without a callback for the request's type refuses it.
  request->complete(STATUS_INVALID_DEVICE_REQUEST);
}

NTSTATUS Queue::retrieve_next(Request** request) {
  std::lock_guard lock(framework_mutex());
  if (config_.DispatchType != WdfIoQueueDispatchManual) return STATUS_INVALID_DEVICE_REQUEST;
  if (waiting_.empty()) return STATUS_NO_MORE_ENTRIES;
  Request* next = waiting_.front();
  waiting_.pop_front();
  next->holding_queue = nullptr;
  next->retrieved_from = this;
  next->state = Request::State::DriverOwned;
  *request = next;
  return STATUS_SUCCESS;
}

WDF_IO_QUEUE_STATE Queue::state(ULONG* waiting, ULONG* presented) const {
  std::lock_guard lock(framework_mutex());
  if (waiting != nullptr) *waiting = static_cast<ULONG>(waiting_.size());
  if (presented != nullptr) *presented = presented_;
  int state = deleting() ? 0 : WdfIoQueueDispatchRequests;
  if (accepting_ && !deleting()) state |= WdfIoQueueAcceptRequests;
  if (waiting_.empty()) state |= WdfIoQueueNoRequests;
  if (presented_ == 0) state |= WdfIoQueueDriverNoRequests;
  return static_cast<WDF_IO_QUEUE_STATE>(state);
}

bool Queue::remove_waiting(Request* request) {
  const auto found = std::find(waiting_.begin(), waiting_.end(), request);
  if (found == waiting_.end()) return false;
  waiting_.erase(found);
  request->holding_queue = nullptr;
  // From here the framework owns it until the driver's callback or the completion below takes it.
  request->state = Request::State::DriverOwned;
  return true;
}

std::vector<Request*> Queue::remove_waiting_of(const FileObject* file) {
  std::vector<Request*> removed;
  for (Request* request : waiting_) {
    if (request->file() == file) removed.push_back(request);
  }
  for (Request* request : removed) remove_waiting(request);
  return removed;
}

void Queue::finish_cancelled(Request* request) {
  {
    std::lock_guard lock(framework_mutex());
    request->cancelled = true;
  }
  if (config_.EvtIoCanceledOnQueue != nullptr) {
    const DispatchLevelCallback level("EvtIoCanceledOnQueue", callbacks_raised());
    config_.EvtIoCanceledOnQueue(handle<WDFQUEUE>(), request->handle<WDFREQUEST>());
  } else {
    request->complete(STATUS_CANCELLED);
  }
}

void Queue::on_delete() {
  std::deque<Request*> waiting;
  {
    std::lock_guard lock(framework_mutex());
    std::erase(device_->queues, this);
    if (device_->default_queue == this) device_->default_queue = nullptr;
    std::erase_if(device_->dispatch, [this](const auto& entry) { return entry.second == this; });
    waiting.swap(waiting_);
    for (Request* request : waiting) {
      request->holding_queue = nullptr;
      request->state = Request::State::DriverOwned;
    }
  }
  // Removal purges the queue: each waiting request is cancelled, through EvtIoCanceledOnQueue when the
  // driver has one.
  for (Request* request : waiting) finish_cancelled(request);
  if (worker_.joinable()) {
    {
      std::lock_guard lock(framework_mutex());
      stopping_ = true;
    }
    worker_wake_.notify_all();
    // A driver that deletes a queue from that queue's own callback cannot wait for it.
    if (worker_.get_id() == std::this_thread::get_id()) {
      worker_.detach();
    } else {
      worker_.join();
    }
  }
}

}  // namespace winsim::kmdf::detail
