// Purging and restarting queues.

#include <thread>

#include "queue.h"

using winsim::kmdf::detail::as;
using winsim::kmdf::detail::ObjectType;
using winsim::kmdf::detail::Queue;

namespace {

Queue* queue_of(WDFQUEUE handle, const char* call) {
  return as<Queue>(handle, ObjectType::Queue, call);
}

}  // namespace

VOID WdfIoQueuePurgeSynchronously(WDFQUEUE Queue) {
  auto* queue = queue_of(Queue, "WdfIoQueuePurgeSynchronously");
  queue->purge();
  queue->wait_presented_left();
}

VOID WdfIoQueuePurge(WDFQUEUE Queue, PFN_WDF_IO_QUEUE_STATE PurgeComplete, WDFCONTEXT Context) {
  auto* queue = queue_of(Queue, "WdfIoQueuePurge");
  queue->purge();
  if (PurgeComplete == nullptr) return;
  // The callback waits for the presented requests on its own thread, so the caller may be a callback
  // of this very queue; the reference keeps the queue until then.
  queue->reference();
  std::thread([queue, PurgeComplete, Context] {
    queue->wait_presented_left();
    PurgeComplete(queue->handle<WDFQUEUE>(), Context);
    queue->dereference();
  }).detach();
}

VOID WdfIoQueueStart(WDFQUEUE Queue) {
  queue_of(Queue, "WdfIoQueueStart")->start();
}
