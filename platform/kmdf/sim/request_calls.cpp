// What a driver does with a request it owns: read its parameters and buffers, complete it, let it be
// cancelled.

#include "file_object.h"
#include "memory.h"
#include "request.h"

using winsim::kmdf::detail::as;
using winsim::kmdf::detail::framework_mutex;
using winsim::kmdf::detail::framework_violation;
using winsim::kmdf::detail::Memory;
using winsim::kmdf::detail::ObjectType;
using winsim::kmdf::detail::Request;

namespace {

Request* request_of(WDFREQUEST handle, const char* call) {
  return as<Request>(handle, ObjectType::Request, call);
}

enum class Direction { Input, Output };

NTSTATUS retrieve_buffer(Request* request, Direction direction, size_t minimum, void** buffer,
                         size_t* length) {
  const auto& buffers = request->buffers();
  const bool available = direction == Direction::Input ? buffers.input_available : buffers.output_available;
  void* data = direction == Direction::Input ? buffers.input : buffers.output;
  const size_t size = direction == Direction::Input ? buffers.input_length : buffers.output_length;
  if (!available) return STATUS_INVALID_DEVICE_REQUEST;
  if (size == 0 || size < minimum) return STATUS_BUFFER_TOO_SMALL;
  *buffer = data;
  if (length != nullptr) *length = size;
  return STATUS_SUCCESS;
}

NTSTATUS retrieve_memory(Request* request, Direction direction, WDFMEMORY* memory, const char* call) {
  if (memory == nullptr) return STATUS_INVALID_PARAMETER;
  *memory = nullptr;
  void* buffer = nullptr;
  size_t length = 0;
  if (const NTSTATUS status = retrieve_buffer(request, direction, 0, &buffer, &length); !NT_SUCCESS(status)) {
    return status;
  }
  Memory*& slot = direction == Direction::Input ? request->input_memory : request->output_memory;
  {
    std::lock_guard lock(framework_mutex());
    if (slot != nullptr) {
      *memory = slot->handle<WDFMEMORY>();
      return STATUS_SUCCESS;
    }
  }
  if (const NTSTATUS scripted = winsim::kmdf::detail::scripted_status(call, request); !NT_SUCCESS(scripted)) {
    return scripted;
  }
  // The memory object is the request's: it goes when the request is completed.
  NTSTATUS status = STATUS_SUCCESS;
  auto* created = winsim::kmdf::detail::create_object<Memory>(nullptr, request, status, buffer, length);
  if (created == nullptr) return status;
  std::lock_guard lock(framework_mutex());
  slot = created;
  *memory = created->handle<WDFMEMORY>();
  return STATUS_SUCCESS;
}

void require_owned(Request* request, const char* call) {
  std::lock_guard lock(framework_mutex());
  if (request->state != Request::State::DriverOwned) {
    framework_violation(std::string(call) + " on a request the driver does not own");
  }
}

}  // namespace

VOID WdfRequestGetParameters(WDFREQUEST Request, PWDF_REQUEST_PARAMETERS Parameters) {
  auto* request = request_of(Request, "WdfRequestGetParameters");
  if (Parameters == nullptr || Parameters->Size != sizeof(WDF_REQUEST_PARAMETERS)) {
    framework_violation("WdfRequestGetParameters without initialised parameters");
  }
  *Parameters = request->parameters();
}

WDFFILEOBJECT WdfRequestGetFileObject(WDFREQUEST Request) {
  auto* file = request_of(Request, "WdfRequestGetFileObject")->file();
  return file != nullptr ? file->handle<WDFFILEOBJECT>() : nullptr;
}

NTSTATUS WdfRequestRetrieveInputBuffer(WDFREQUEST Request, size_t MinimumRequiredLength, PVOID* Buffer,
                                       size_t* Length) {
  if (Buffer == nullptr) return STATUS_INVALID_PARAMETER;
  *Buffer = nullptr;
  if (Length != nullptr) *Length = 0;
  return retrieve_buffer(request_of(Request, "WdfRequestRetrieveInputBuffer"), Direction::Input,
                         MinimumRequiredLength, Buffer, Length);
}

NTSTATUS WdfRequestRetrieveOutputBuffer(WDFREQUEST Request, size_t MinimumRequiredSize, PVOID* Buffer,
                                        size_t* Length) {
  if (Buffer == nullptr) return STATUS_INVALID_PARAMETER;
  *Buffer = nullptr;
  if (Length != nullptr) *Length = 0;
  return retrieve_buffer(request_of(Request, "WdfRequestRetrieveOutputBuffer"), Direction::Output,
                         MinimumRequiredSize, Buffer, Length);
}

NTSTATUS WdfRequestRetrieveInputMemory(WDFREQUEST Request, WDFMEMORY* Memory) {
  return retrieve_memory(request_of(Request, "WdfRequestRetrieveInputMemory"), Direction::Input, Memory,
                         "WdfRequestRetrieveInputMemory");
}

NTSTATUS WdfRequestRetrieveOutputMemory(WDFREQUEST Request, WDFMEMORY* Memory) {
  return retrieve_memory(request_of(Request, "WdfRequestRetrieveOutputMemory"), Direction::Output, Memory,
                         "WdfRequestRetrieveOutputMemory");
}

VOID WdfRequestSetInformation(WDFREQUEST Request, ULONG_PTR Information) {
  auto* request = request_of(Request, "WdfRequestSetInformation");
  std::lock_guard lock(framework_mutex());
  request->information = Information;
}

ULONG_PTR WdfRequestGetInformation(WDFREQUEST Request) {
  auto* request = request_of(Request, "WdfRequestGetInformation");
  std::lock_guard lock(framework_mutex());
  return request->information;
}

VOID WdfRequestComplete(WDFREQUEST Request, NTSTATUS Status) {
  request_of(Request, "WdfRequestComplete")->complete(Status);
}

VOID WdfRequestCompleteWithInformation(WDFREQUEST Request, NTSTATUS Status, ULONG_PTR Information) {
  auto* request = request_of(Request, "WdfRequestCompleteWithInformation");
  {
    std::lock_guard lock(framework_mutex());
    request->information = Information;
  }
  request->complete(Status);
}

VOID WdfRequestMarkCancelable(WDFREQUEST Request, PFN_WDF_REQUEST_CANCEL EvtRequestCancel) {
  auto* request = request_of(Request, "WdfRequestMarkCancelable");
  require_owned(request, "WdfRequestMarkCancelable");
  bool cancel_now = false;
  {
    std::lock_guard lock(framework_mutex());
    request->cancel_routine = EvtRequestCancel;
    if (request->cancelled) {
      request->cancel_running = true;
      cancel_now = true;
    }
  }
  if (cancel_now) request->run_cancel_routine(EvtRequestCancel);
}

NTSTATUS WdfRequestMarkCancelableEx(WDFREQUEST Request, PFN_WDF_REQUEST_CANCEL EvtRequestCancel) {
  auto* request = request_of(Request, "WdfRequestMarkCancelableEx");
  require_owned(request, "WdfRequestMarkCancelableEx");
  std::lock_guard lock(framework_mutex());
  if (request->cancelled) return STATUS_CANCELLED;
  request->cancel_routine = EvtRequestCancel;
  return STATUS_SUCCESS;
}

NTSTATUS WdfRequestUnmarkCancelable(WDFREQUEST Request) {
  auto* request = request_of(Request, "WdfRequestUnmarkCancelable");
  std::lock_guard lock(framework_mutex());
  if (request->cancel_running) return STATUS_CANCELLED;
  request->cancel_routine = nullptr;
  return STATUS_SUCCESS;
}

BOOLEAN WdfRequestIsCanceled(WDFREQUEST Request) {
  auto* request = request_of(Request, "WdfRequestIsCanceled");
  std::lock_guard lock(framework_mutex());
  return request->cancelled ? TRUE : FALSE;
}
