#pragma once

#include <vector>

#include "object.h"

namespace winsim::kmdf::detail {

class Device;
class Request;

// One open file on a device. Cleanup comes when its last handle is closed; close, when in addition
// every request sent through it has been completed.
class FileObject final : public Object {
 public:
  explicit FileObject(Device* device);

  Device* device() const { return device_; }

  // Under framework_mutex(): the requests sent through this file and not completed yet.
  std::vector<Request*> pending;
  // Set once the create succeeded: only then do cleanup and close reach the driver.
  bool opened = false;

  void request_started(Request* request);
  void request_finished(Request* request);
  // The last handle is gone: waiting requests of the file are cancelled, then EvtFileCleanup runs.
  void cleanup();
  // Drops the share the handles hold.
  void release_handles();

  bool driver_may_delete() const override { return false; }

 private:
  void release();
  void close();

  Device* device_;
  std::atomic<long> users_{1};  // the handles' share plus one per pending request
};

}  // namespace winsim::kmdf::detail
