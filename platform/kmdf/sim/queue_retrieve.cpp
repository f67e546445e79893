// Taking a particular file's request out of a manual queue, and giving a retrieved request back.

#include <algorithm>

#include "file_object.h"
#include "queue.h"
#include "request.h"

namespace winsim::kmdf::detail {

NTSTATUS Queue::retrieve_of_file(const FileObject* file, Request** request) {
  std::lock_guard lock(framework_mutex());
  if (config().DispatchType != WdfIoQueueDispatchManual) return STATUS_INVALID_DEVICE_REQUEST;
  const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                  [file](const Request* waiting) { return waiting->file() == file; });
  if (found == waiting_.end()) return STATUS_NO_MORE_ENTRIES;
  Request* next = *found;
  waiting_.erase(found);
  next->holding_queue = nullptr;
  next->retrieved_from = this;
  next->state = Request::State::DriverOwned;
  *request = next;
  return STATUS_SUCCESS;
}

NTSTATUS Queue::requeue(Request* request) {
  bool cancelled = false;
  {
    std::lock_guard lock(framework_mutex());
    if (request->state != Request::State::DriverOwned) {
      framework_violation("WdfRequestRequeue on a request the driver does not own");
    }
    if (request->cancel_routine != nullptr && !request->cancel_running) {
      framework_violation("WdfRequestRequeue on a request still cancelable");
    }
    if (request->cancelled || !accepting_ || deleting()) {
      cancelled = true;
    } else {
      waiting_.push_front(request);
      request->holding_queue = this;
      request->retrieved_from = nullptr;
      request->state = Request::State::Queued;
    }
  }
  if (cancelled) finish_cancelled(request);
  return STATUS_SUCCESS;
}

}  // namespace winsim::kmdf::detail

using winsim::kmdf::detail::as;
using winsim::kmdf::detail::framework_mutex;
using winsim::kmdf::detail::ObjectType;

NTSTATUS WdfIoQueueRetrieveRequestByFileObject(WDFQUEUE Queue, WDFFILEOBJECT FileObject,
                                               WDFREQUEST* OutRequest) {
  auto* queue =
      as<winsim::kmdf::detail::Queue>(Queue, ObjectType::Queue, "WdfIoQueueRetrieveRequestByFileObject");
  auto* file = as<winsim::kmdf::detail::FileObject>(FileObject, ObjectType::FileObject,
                                                    "WdfIoQueueRetrieveRequestByFileObject");
  if (OutRequest == nullptr) return STATUS_INVALID_PARAMETER;
  *OutRequest = nullptr;
  winsim::kmdf::detail::Request* request = nullptr;
  const NTSTATUS status = queue->retrieve_of_file(file, &request);
  if (NT_SUCCESS(status)) *OutRequest = request->handle<WDFREQUEST>();
  return status;
}

NTSTATUS WdfRequestRequeue(WDFREQUEST Request) {
  auto* request = as<winsim::kmdf::detail::Request>(Request, ObjectType::Request, "WdfRequestRequeue");
  winsim::kmdf::detail::Queue* queue = nullptr;
  {
    std::lock_guard lock(framework_mutex());
    queue = request->retrieved_from;
  }
  if (queue == nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  if (const NTSTATUS scripted = winsim::kmdf::detail::scripted_status("WdfRequestRequeue", queue);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  return queue->requeue(request);
}
