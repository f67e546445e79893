#include "device_file.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "device.h"
#include "device_names.h"
#include "file_object.h"
#include "queue.h"
#include "request.h"
#include "status_errors.h"

namespace winsim::kmdf::detail {
namespace {

// A request's data on its way through the I/O manager: the system buffer of buffered transfers, and
// where the output goes back to.
struct Transfer {
  std::vector<std::byte> system_buffer;
  void* client_output = nullptr;
  size_t client_output_size = 0;
  bool copy_back = false;
};

// Waits for one completion on the calling thread.
class CompletionWait {
 public:
  void set(NTSTATUS status) {
    std::lock_guard lock(mutex_);
    status_ = status;
    done_ = true;
    finished_.notify_one();
  }
  NTSTATUS wait() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
    return status_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  NTSTATUS status_ = STATUS_SUCCESS;
};

WDF_REQUEST_TYPE request_type_of(winsim::DeviceIoOperation operation) {
  switch (operation) {
    case winsim::DeviceIoOperation::Read:
      return WdfRequestTypeRead;
    case winsim::DeviceIoOperation::Write:
      return WdfRequestTypeWrite;
    case winsim::DeviceIoOperation::DeviceControl:
      break;
  }
  return WdfRequestTypeDeviceControl;
}

// Fills in the parameters and the buffers the driver will see.
void prepare(const winsim::DeviceIoRequest& sent, WDF_DEVICE_IO_TYPE io_type,
             WDF_REQUEST_PARAMETERS& parameters, RequestBuffers& buffers, Transfer& transfer) {
  WDF_REQUEST_PARAMETERS_INIT(&parameters);
  parameters.Type = request_type_of(sent.operation);
  auto copy_in = [&](size_t size) {
    transfer.system_buffer.assign(size, std::byte{0});
    if (sent.input_size != 0) std::memcpy(transfer.system_buffer.data(), sent.input, sent.input_size);
  };
  switch (sent.operation) {
    case winsim::DeviceIoOperation::Read:
      parameters.Parameters.Read.Length = sent.output_size;
      buffers.output_available = io_type != WdfDeviceIoNeither;
      buffers.output_length = sent.output_size;
      if (io_type == WdfDeviceIoBuffered) {
        transfer.system_buffer.assign(sent.output_size, std::byte{0});
        buffers.output = transfer.system_buffer.data();
        transfer.client_output = sent.output;
        transfer.client_output_size = sent.output_size;
        transfer.copy_back = true;
      } else {
        buffers.output = sent.output;
      }
      break;
    case winsim::DeviceIoOperation::Write:
      parameters.Parameters.Write.Length = sent.input_size;
      buffers.input_available = io_type != WdfDeviceIoNeither;
      buffers.input_length = sent.input_size;
      if (io_type == WdfDeviceIoBuffered) {
        copy_in(sent.input_size);
        buffers.input = transfer.system_buffer.data();
      } else {
        buffers.input = const_cast<void*>(sent.input);
      }
      break;
    case winsim::DeviceIoOperation::DeviceControl: {
      auto& control = parameters.Parameters.DeviceIoControl;
      control.IoControlCode = sent.control_code;
      control.InputBufferLength = sent.input_size;
      control.OutputBufferLength = sent.output_size;
      const ULONG method = METHOD_FROM_CTL_CODE(sent.control_code);
      if (method == METHOD_NEITHER) {
        control.Type3InputBuffer = const_cast<void*>(sent.input);
        break;
      }
      buffers.input_available = true;
      buffers.output_available = true;
      buffers.input_length = sent.input_size;
      buffers.output_length = sent.output_size;
      if (method == METHOD_BUFFERED) {
        // One system buffer serves both directions, as large as the larger of the two.
        copy_in(std::max(sent.input_size, sent.output_size));
        buffers.input = transfer.system_buffer.data();
        buffers.output = transfer.system_buffer.data();
        transfer.client_output = sent.output;
        transfer.client_output_size = sent.output_size;
        transfer.copy_back = true;
      } else {
        copy_in(sent.input_size);
        buffers.input = transfer.system_buffer.data();
        buffers.output = sent.output;
      }
      break;
    }
  }
}

class OpenDeviceFile final : public winsim::DeviceFile {
 public:
  OpenDeviceFile(Device* device, FileObject* file) : device_(device), file_(file) { file_->reference(); }
  ~OpenDeviceFile() override {
    file_->dereference();
    device_->dereference();
  }

  void start(const winsim::DeviceIoRequest& sent,
             std::function<void(const winsim::DeviceIoResult&)> done) override {
    auto finish = [done](NTSTATUS status, ULONG_PTR information) {
      done({.status = status, .error = win32_error_of(status), .information = information});
    };
    const WDF_REQUEST_TYPE type = request_type_of(sent.operation);
    Queue* queue = nullptr;
    {
      std::lock_guard lock(framework_mutex());
      if (!device_->deleting()) queue = device_->queue_for(type);
      if (queue != nullptr) queue->reference();
    }
    if (device_->deleting()) return finish(STATUS_DEVICE_REMOVED, 0);
    if (queue == nullptr) return finish(STATUS_INVALID_DEVICE_REQUEST, 0);
    const bool empty_transfer = (type == WdfRequestTypeRead && sent.output_size == 0) ||
                                (type == WdfRequestTypeWrite && sent.input_size == 0);
    if (empty_transfer && !queue->config().AllowZeroLengthRequests) {
      queue->dereference();
      return finish(STATUS_SUCCESS, 0);
    }
    auto transfer = std::make_shared<Transfer>();
    WDF_REQUEST_PARAMETERS parameters;
    RequestBuffers buffers;
    prepare(sent, device_->settings().io_type, parameters, buffers, *transfer);
    auto completion = [transfer, finish](NTSTATUS status, ULONG_PTR information) {
      if (transfer->copy_back && !NT_ERROR(status)) {
        const size_t count = std::min<size_t>(
            {static_cast<size_t>(information), transfer->client_output_size, transfer->system_buffer.size()});
        if (count != 0) std::memcpy(transfer->client_output, transfer->system_buffer.data(), count);
      }
      finish(status, information);
    };
    NTSTATUS status = STATUS_SUCCESS;
    auto* request = create_object<Request>(nullptr, nullptr, status, device_, file_, parameters, buffers,
                                           std::move(completion));
    if (request == nullptr) {
      queue->dereference();
      return finish(status, 0);
    }
    request->sender_tag = sent.tag;
    file_->request_started(request);
    queue->enqueue(request, true);
    queue->dereference();
  }

  bool cancel_pending() override {
    return cancel_where([](const Request*) { return true; });
  }

  bool cancel_tagged(const void* tag) override {
    return cancel_where([tag](const Request* request) { return request->sender_tag == tag; });
  }

  void cleanup() override {
    file_->cleanup();
    file_->release_handles();
  }

 private:
  bool cancel_where(const std::function<bool(const Request*)>& selected) {
    std::vector<Request*> pending;
    {
      std::lock_guard lock(framework_mutex());
      for (Request* request : file_->pending) {
        if (!selected(request)) continue;
        request->reference();
        pending.push_back(request);
      }
    }
    for (Request* request : pending) {
      request->cancel();
      request->dereference();
    }
    return !pending.empty();
  }

  Device* device_;
  FileObject* file_;
};

}  // namespace

std::shared_ptr<winsim::DeviceFile> open_device_file(std::u16string_view path, DWORD& error) {
  Device* device = find_device(path);
  if (device == nullptr) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  auto fail = [&](NTSTATUS status) -> std::shared_ptr<winsim::DeviceFile> {
    device->dereference();
    error = win32_error_of(status);
    return nullptr;
  };
  const auto& settings = device->settings();
  // The I/O manager's access check against the device's security descriptor, before the driver sees
  // anything of the open.
  if (settings.has_security && !caller_admitted(settings.dacl)) return fail(STATUS_ACCESS_DENIED);
  {
    std::lock_guard lock(framework_mutex());
    if (settings.exclusive && device->open_files > 0) return fail(STATUS_ACCESS_DENIED);
  }
  NTSTATUS status = STATUS_SUCCESS;
  auto* file = create_object<FileObject>(settings.has_file_attributes ? &settings.file_attributes : nullptr,
                                         device, status, device);
  if (file == nullptr) return fail(status);
  if (settings.has_file_config && settings.file_config.EvtDeviceFileCreate != nullptr) {
    CompletionWait created;
    WDF_REQUEST_PARAMETERS parameters;
    WDF_REQUEST_PARAMETERS_INIT(&parameters);
    parameters.Type = WdfRequestTypeCreate;
    auto* request =
        create_object<Request>(nullptr, nullptr, status, device, file, parameters, RequestBuffers{},
                               [&created](NTSTATUS result, ULONG_PTR) { created.set(result); });
    if (request == nullptr) {
      file->release_handles();
      return fail(status);
    }
    {
      std::lock_guard lock(framework_mutex());
      request->state = Request::State::DriverOwned;
    }
    file->request_started(request);
    settings.file_config.EvtDeviceFileCreate(device->handle<WDFDEVICE>(), request->handle<WDFREQUEST>(),
                                             file->handle<WDFFILEOBJECT>());
    status = created.wait();
  }
  if (!NT_SUCCESS(status)) {
    file->release_handles();
    return fail(status);
  }
  {
    std::lock_guard lock(framework_mutex());
    file->opened = true;
    ++device->open_files;
  }
  return std::make_shared<OpenDeviceFile>(device, file);
}

}  // namespace winsim::kmdf::detail
