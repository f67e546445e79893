// Creating queues, routing request types to them, retrieving from manual queues and forwarding.

#include "device.h"
#include "queue.h"
#include "request.h"

using winsim::kmdf::detail::as;
using winsim::kmdf::detail::framework_mutex;
using winsim::kmdf::detail::ObjectType;
using winsim::kmdf::detail::Queue;
using winsim::kmdf::detail::Request;

NTSTATUS WdfIoQueueCreate(WDFDEVICE Device, PWDF_IO_QUEUE_CONFIG Config,
                          PWDF_OBJECT_ATTRIBUTES QueueAttributes, WDFQUEUE* Queue) {
  if (Queue != nullptr) *Queue = nullptr;
  auto* device = as<winsim::kmdf::detail::Device>(Device, ObjectType::Device, "WdfIoQueueCreate");
  if (Config == nullptr || Config->Size != sizeof(WDF_IO_QUEUE_CONFIG) ||
      Config->DispatchType <= WdfIoQueueDispatchInvalid || Config->DispatchType >= WdfIoQueueDispatchMax) {
    return STATUS_INVALID_PARAMETER;
  }
  // A parallel queue that may present nothing would never deliver.
  if (Config->DispatchType == WdfIoQueueDispatchParallel &&
      Config->Settings.Parallel.NumberOfPresentedRequests == 0) {
    return STATUS_INVALID_PARAMETER;
  }
  if (const NTSTATUS scripted = winsim::kmdf::detail::scripted_status("WdfIoQueueCreate", device);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  if (Config->DefaultQueue) {
    std::lock_guard lock(framework_mutex());
    if (device->default_queue != nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  }
  NTSTATUS status = STATUS_SUCCESS;
  auto* created =
      winsim::kmdf::detail::create_object<::Queue>(QueueAttributes, device, status, device, *Config);
  if (created == nullptr) return status;
  {
    std::lock_guard lock(framework_mutex());
    device->queues.push_back(created);
    if (Config->DefaultQueue) device->default_queue = created;
  }
  if (Queue != nullptr) *Queue = created->handle<WDFQUEUE>();
  return STATUS_SUCCESS;
}

WDFDEVICE WdfIoQueueGetDevice(WDFQUEUE Queue) {
  return as<::Queue>(Queue, ObjectType::Queue, "WdfIoQueueGetDevice")->device()->handle<WDFDEVICE>();
}

WDFQUEUE WdfDeviceGetDefaultQueue(WDFDEVICE Device) {
  auto* device = as<winsim::kmdf::detail::Device>(Device, ObjectType::Device, "WdfDeviceGetDefaultQueue");
  std::lock_guard lock(framework_mutex());
  return device->default_queue != nullptr ? device->default_queue->handle<WDFQUEUE>() : nullptr;
}

NTSTATUS WdfDeviceConfigureRequestDispatching(WDFDEVICE Device, WDFQUEUE Queue,
                                              WDF_REQUEST_TYPE RequestType) {
  auto* device =
      as<winsim::kmdf::detail::Device>(Device, ObjectType::Device, "WdfDeviceConfigureRequestDispatching");
  auto* queue = as<::Queue>(Queue, ObjectType::Queue, "WdfDeviceConfigureRequestDispatching");
  switch (RequestType) {
    case WdfRequestTypeRead:
    case WdfRequestTypeWrite:
    case WdfRequestTypeDeviceControl:
    case WdfRequestTypeDeviceControlInternal:
      break;
    default:
      return STATUS_INVALID_PARAMETER;
  }
  if (queue->device() != device) return STATUS_INVALID_PARAMETER;
  std::lock_guard lock(framework_mutex());
  if (device->dispatch.contains(RequestType)) return STATUS_INVALID_DEVICE_REQUEST;
  device->dispatch[RequestType] = queue;
  return STATUS_SUCCESS;
}

WDF_IO_QUEUE_STATE WdfIoQueueGetState(WDFQUEUE Queue, PULONG QueueRequests, PULONG DriverRequests) {
  return as<::Queue>(Queue, ObjectType::Queue, "WdfIoQueueGetState")->state(QueueRequests, DriverRequests);
}

NTSTATUS WdfIoQueueRetrieveNextRequest(WDFQUEUE Queue, WDFREQUEST* OutRequest) {
  auto* queue = as<::Queue>(Queue, ObjectType::Queue, "WdfIoQueueRetrieveNextRequest");
  if (OutRequest == nullptr) return STATUS_INVALID_PARAMETER;
  *OutRequest = nullptr;
  Request* request = nullptr;
  const NTSTATUS status = queue->retrieve_next(&request);
  if (NT_SUCCESS(status)) *OutRequest = request->handle<WDFREQUEST>();
  return status;
}

NTSTATUS WdfRequestForwardToIoQueue(WDFREQUEST Request, WDFQUEUE DestinationQueue) {
  auto* request = as<::Request>(Request, ObjectType::Request, "WdfRequestForwardToIoQueue");
  auto* destination = as<::Queue>(DestinationQueue, ObjectType::Queue, "WdfRequestForwardToIoQueue");
  {
    std::lock_guard lock(framework_mutex());
    if (request->state != Request::State::DriverOwned) {
      winsim::kmdf::detail::framework_violation(
          "WdfRequestForwardToIoQueue on a request the driver does not own");
    }
    if (request->cancel_routine != nullptr && !request->cancel_running) {
      winsim::kmdf::detail::framework_violation("WdfRequestForwardToIoQueue on a request still cancelable");
    }
    if (destination->device() != request->device() || destination == request->presenting_queue) {
      return STATUS_INVALID_DEVICE_REQUEST;
    }
  }
  // A purged queue takes nothing in until it is started again.
  if (!destination->accepting()) return STATUS_WDF_BUSY;
  if (const NTSTATUS scripted =
          winsim::kmdf::detail::scripted_status("WdfRequestForwardToIoQueue", destination);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  // Between the two queues the request is in neither, so a removal under way could delete the destination
  // here: it stays referenced until it has the request (a deleted one cancels it).
  destination->reference();
  request->leave_presenting_queue();
  destination->enqueue(request, false);
  destination->dereference();
  return STATUS_SUCCESS;
}
