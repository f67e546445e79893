#include "request.h"

#include "device.h"
#include "file_object.h"
#include "irql.h"
#include "queue.h"

namespace winsim::kmdf::detail {

Request::Request(Device* device, FileObject* file, const WDF_REQUEST_PARAMETERS& parameters,
                 RequestBuffers buffers, RequestCompletion completion)
    : Object(ObjectType::Request),
      device_(device),
      file_(file),
      parameters_(parameters),
      buffers_(buffers),
      completion_(std::move(completion)) {
  if (file_ != nullptr) file_->reference();
}

Request::~Request() {
  if (file_ != nullptr) file_->dereference();
}

void Request::leave_presenting_queue() {
  Queue* queue = nullptr;
  {
    std::lock_guard lock(framework_mutex());
    queue = presenting_queue;
    presenting_queue = nullptr;
  }
  if (queue == nullptr) return;
  queue->presented_request_left(this);
  queue->dereference();
}

void Request::complete(NTSTATUS status) {
  ULONG_PTR completed_information = 0;
  {
    std::lock_guard lock(framework_mutex());
    if (state == State::Completed) framework_violation("a request was completed twice");
    if (state == State::Queued) framework_violation("a request was completed while a queue holds it");
    if (cancel_routine != nullptr && !cancel_running) {
      framework_violation("a request was completed while still cancelable");
    }
    state = State::Completed;
    completed_information = information;
  }
  leave_presenting_queue();
  // The sender sees the result (and buffered output is copied back) before the request's buffers go.
  completion_(status, completed_information);
  if (file_ != nullptr) file_->request_finished(this);
  delete_tree();
}

void Request::cancel() {
  Queue* waiting_in = nullptr;
  PFN_WDF_REQUEST_CANCEL routine = nullptr;
  {
    std::lock_guard lock(framework_mutex());
    if (state == State::Completed || cancelled) return;
    cancelled = true;
    Queue* holder = holding_queue;
    if (state == State::Queued && holder != nullptr && holder->remove_waiting(this)) {
      waiting_in = holder;
    } else if (state == State::DriverOwned && cancel_routine != nullptr) {
      cancel_running = true;
      routine = cancel_routine;
    }
  }
  if (waiting_in != nullptr) waiting_in->finish_cancelled(this);
  if (routine != nullptr) run_cancel_routine(routine);
}

void Request::run_cancel_routine(PFN_WDF_REQUEST_CANCEL routine) {
  const DispatchLevelCallback level("EvtRequestCancel", !device_->driver()->user_mode());
  routine(handle<WDFREQUEST>());
}

}  // namespace winsim::kmdf::detail
