#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "object.h"

namespace winsim::kmdf::detail {

class Device;
class FileObject;
class Request;

// A queue presents requests to the driver's callbacks by its dispatch type: sequential one at a time,
// parallel up to its limit, manual never (the driver retrieves them). A request that arrives from a
// sender and can be presented at once is presented on the sender's thread, as the framework does; the
// ones that waited are presented by the queue's own thread when an earlier one leaves the driver.
class Queue final : public Object {
 public:
  Queue(Device* device, const WDF_IO_QUEUE_CONFIG& config);
  ~Queue() override;

  Device* device() const { return device_; }
  const WDF_IO_QUEUE_CONFIG& config() const { return config_; }

  // Takes the request in. `sender_thread`: the call comes from the request's sender, not a driver.
  void enqueue(Request* request, bool sender_thread);
  // A request this queue presented was completed or forwarded.
  void presented_request_left(Request* request);
  bool accepting() const;
  // Stops accepting requests, cancels the waiting ones and the cancelable ones the driver holds, and
  // calls `drained` (on whatever thread) once no request the queue presented is left with the driver.
  void purge(std::function<void()> drained);
  void start();
  NTSTATUS retrieve_next(Request** request);
  // The oldest waiting request sent through the file (queue_retrieve.cpp).
  NTSTATUS retrieve_of_file(const FileObject* file, Request** request);
  // Back at the head of the waiting list (queue_retrieve.cpp).
  NTSTATUS requeue(Request* request);
  WDF_IO_QUEUE_STATE state(ULONG* waiting, ULONG* presented) const;
  // Under framework_mutex(): takes a waiting request out; false when it is not waiting here.
  bool remove_waiting(Request* request);
  // Under framework_mutex(): takes out every waiting request of the file.
  std::vector<Request*> remove_waiting_of(const FileObject* file);
  // framework_mutex() not held: a request taken off the waiting list because it was cancelled.
  void finish_cancelled(Request* request);
  // The queue's callbacks run at DISPATCH_LEVEL: a KMDF queue without passive execution level.
  bool callbacks_raised() const;

 protected:
  void on_delete() override;

 private:
  bool can_present() const;
  void present(Request* request);
  void present_waiting();
  void wake_worker();
  void worker_loop();

  Device* device_;
  WDF_IO_QUEUE_CONFIG config_;
  // Under framework_mutex().
  std::deque<Request*> waiting_;
  ULONG presented_ = 0;
  std::vector<Request*> presented_requests_;
  bool accepting_ = true;
  std::vector<std::function<void()>> drained_callbacks_;
  bool worker_woken_ = false;
  bool stopping_ = false;
  std::condition_variable_any worker_wake_;
  std::thread worker_;
};

}  // namespace winsim::kmdf::detail
