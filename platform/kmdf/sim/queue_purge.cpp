// Purging a queue and starting it again.

#include <condition_variable>
#include <mutex>

#include "irql.h"
#include "queue.h"

using winsim::kmdf::detail::as;
using winsim::kmdf::detail::ObjectType;
using winsim::kmdf::detail::Queue;

VOID WdfIoQueuePurgeSynchronously(WDFQUEUE Queue) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfIoQueuePurgeSynchronously");
  auto* queue = as<::Queue>(Queue, ObjectType::Queue, "WdfIoQueuePurgeSynchronously");
  std::mutex mutex;
  std::condition_variable drained;
  bool done = false;
  queue->purge([&] {
    std::lock_guard lock(mutex);
    done = true;
    drained.notify_all();
  });
  std::unique_lock lock(mutex);
  drained.wait(lock, [&] { return done; });
}

VOID WdfIoQueuePurge(WDFQUEUE Queue, PFN_WDF_IO_QUEUE_STATE PurgeComplete, WDFCONTEXT Context) {
  auto* queue = as<::Queue>(Queue, ObjectType::Queue, "WdfIoQueuePurge");
  std::function<void()> drained;
  if (PurgeComplete != nullptr) drained = [PurgeComplete, Queue, Context] { PurgeComplete(Queue, Context); };
  queue->purge(std::move(drained));
}

VOID WdfIoQueueStart(WDFQUEUE Queue) {
  as<::Queue>(Queue, ObjectType::Queue, "WdfIoQueueStart")->start();
}
