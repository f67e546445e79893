#include "file_object.h"

#include <algorithm>

#include "device.h"
#include "irql.h"
#include "queue.h"
#include "request.h"

namespace winsim::kmdf::detail {

FileObject::FileObject(Device* device) : Object(ObjectType::FileObject), device_(device) {}

void FileObject::request_started(Request* request) {
  users_.fetch_add(1);
  std::lock_guard lock(framework_mutex());
  pending.push_back(request);
}

void FileObject::request_finished(Request* request) {
  {
    std::lock_guard lock(framework_mutex());
    std::erase(pending, request);
  }
  release();
}

void FileObject::cleanup() {
  // The framework cancels what still waits in the device's queues for this file; requests the driver
  // holds stay its business.
  std::vector<std::pair<Queue*, Request*>> removed;
  {
    std::lock_guard lock(framework_mutex());
    for (Queue* queue : device_->queues) {
      for (Request* request : queue->remove_waiting_of(this)) removed.emplace_back(queue, request);
    }
  }
  for (auto [queue, request] : removed) queue->finish_cancelled(request);
  const auto& settings = device_->settings();
  if (opened && !deleting() && settings.has_file_config && settings.file_config.EvtFileCleanup != nullptr) {
    settings.file_config.EvtFileCleanup(handle<WDFFILEOBJECT>());
  }
}

void FileObject::release_handles() {
  release();
}

void FileObject::release() {
  if (users_.fetch_sub(1) == 1) close();
}

void FileObject::close() {
  // The last request of a closed handle may finish at DISPATCH_LEVEL; Windows sends the close later,
  // from PASSIVE_LEVEL.
  const PassiveLevelCallback level;
  const auto& settings = device_->settings();
  if (opened) {
    // A device that was removed took its files with it; their callbacks are over.
    if (!deleting() && settings.has_file_config && settings.file_config.EvtFileClose != nullptr) {
      settings.file_config.EvtFileClose(handle<WDFFILEOBJECT>());
    }
    std::lock_guard lock(framework_mutex());
    --device_->open_files;
  }
  delete_tree();
}

}  // namespace winsim::kmdf::detail
