/*
 * Removal's queue purge: the device's queues are copied and referenced under the framework mutex,
 * then purged one by one after the lock is released.
 */
#include "device_removal.h"

#include <vector>

#include "device.h"
#include "queue.h"

namespace winsim::umdf::detail {

void purge_device_queues(WDFDEVICE handle) {
  namespace kmdf = winsim::kmdf::detail;
  auto* device = kmdf::as<kmdf::Device>(handle, kmdf::ObjectType::Device, "RemoveDevice");
  std::vector<kmdf::Queue*> queues;
  {
    std::lock_guard lock(kmdf::framework_mutex());
    if (device->deleting()) return;
    queues = device->queues;
    // The reference keeps each copied queue object alive through the unlocked purge below.
    for (kmdf::Queue* queue : queues) queue->reference();
  }
  for (kmdf::Queue* queue : queues) {
    WdfIoQueuePurgeSynchronously(queue->handle<WDFQUEUE>());
    queue->dereference();
  }
}

}  // namespace winsim::umdf::detail
