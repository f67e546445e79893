#pragma once

#include <functional>

#include "object.h"

namespace winsim::kmdf::detail {

class Device;
class FileObject;
class Queue;
class Memory;

// Where the driver may find a request's data. A buffer that the request's transfer method does not
// hand out stays unavailable.
struct RequestBuffers {
  bool input_available = false;
  void* input = nullptr;
  size_t input_length = 0;
  bool output_available = false;
  void* output = nullptr;
  size_t output_length = 0;
};

// What the sender learns when the request is completed: called once, before the request goes away.
using RequestCompletion = std::function<void(NTSTATUS status, ULONG_PTR information)>;

class Request final : public Object {
 public:
  Request(Device* device, FileObject* file, const WDF_REQUEST_PARAMETERS& parameters, RequestBuffers buffers,
          RequestCompletion completion);
  ~Request() override;

  Device* device() const { return device_; }
  FileObject* file() const { return file_; }
  const WDF_REQUEST_PARAMETERS& parameters() const { return parameters_; }
  const RequestBuffers& buffers() const { return buffers_; }

  enum class State { Queued, DriverOwned, Completed };
  // Under framework_mutex().
  State state = State::Queued;
  Queue* holding_queue = nullptr;     // the queue whose waiting list has it
  Queue* presenting_queue = nullptr;  // the queue that counts it as presented (referenced)
  Queue* retrieved_from = nullptr;    // the manual queue the driver last retrieved it from
  bool cancelled = false;
  PFN_WDF_REQUEST_CANCEL cancel_routine = nullptr;
  bool cancel_running = false;
  ULONG_PTR information = 0;
  Memory* input_memory = nullptr;
  Memory* output_memory = nullptr;
  // What the sender may cancel this one request by (its OVERLAPPED); set before the request is queued.
  const void* sender_tag = nullptr;

  void complete(NTSTATUS status);
  // The sender gave up on the request: a queue lets go of it, a cancelable request's routine runs.
  void cancel();
  // Runs the driver's EvtRequestCancel, at DISPATCH_LEVEL as Windows does.
  void run_cancel_routine(PFN_WDF_REQUEST_CANCEL routine);
  // Drops the presenting queue's count of this request; framework_mutex() is not held.
  void leave_presenting_queue();

  bool driver_may_delete() const override { return false; }

 private:
  Device* device_;
  FileObject* file_;
  WDF_REQUEST_PARAMETERS parameters_;
  RequestBuffers buffers_;
  RequestCompletion completion_;
};

}  // namespace winsim::kmdf::detail
