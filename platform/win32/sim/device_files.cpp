// Device files: each handle is an eventfd, so that it is a real descriptor like every other handle, and
// everything done through it goes to the file object the device namespace opened.

#include "device_files.h"

#include <fcntl.h>
#include <sys/eventfd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "handle_table.h"
#include "last_error.h"
#include "overlapped_results.h"
#include "platform/sim/call_script.h"
#include "platform/sim/device_namespace.h"

namespace winsim::detail {
namespace {

std::atomic<DeviceNamespace*> installed_namespace{nullptr};

// Sends one request and waits for its completion: the handles are opened for synchronous I/O.
DeviceIoResult run_synchronously(DeviceFile& file, const DeviceIoRequest& request) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  DeviceIoResult result;
  file.start(request, [&](const DeviceIoResult& outcome) {
    std::lock_guard lock(mutex);
    result = outcome;
    done = true;
    finished.notify_one();
  });
  std::unique_lock lock(mutex);
  finished.wait(lock, [&] { return done; });
  return result;
}

// What one request reports: the results that mean success, and the error otherwise.
BOOL report(const DeviceIoResult& result, DWORD* transferred) {
  // Like the I/O manager, a warning status still reports the bytes it moved.
  if (transferred != nullptr) *transferred = static_cast<DWORD>(result.information);
  if (result.status < 0 || result.error != ERROR_SUCCESS) return fail_with(result.error);
  return TRUE;
}

}  // namespace

class DeviceFileObject final : public KernelObject {
 public:
  DeviceFileObject(std::shared_ptr<DeviceFile> file, bool overlapped)
      : file_(std::move(file)), overlapped_(overlapped) {}

  HandleKind kind() const override { return HandleKind::DeviceFile; }

  BOOL read(int, void* buffer, DWORD size, DWORD& got) override {
    return transfer({.operation = DeviceIoOperation::Read, .output = buffer, .output_size = size}, got);
  }
  BOOL write(int, const void* buffer, DWORD size, DWORD& put) override {
    return transfer({.operation = DeviceIoOperation::Write, .input = buffer, .input_size = size}, put);
  }
  BOOL control(int, DWORD code, const void* input, DWORD input_size, void* output, DWORD output_size,
               DWORD& returned) override {
    return transfer({.operation = DeviceIoOperation::DeviceControl,
                     .control_code = code,
                     .input = input,
                     .input_size = input_size,
                     .output = output,
                     .output_size = output_size},
                    returned);
  }
  BOOL cancel_io(int) override { return file_->cancel_pending() ? TRUE : fail_with(ERROR_NOT_FOUND); }
  BOOL cancel_one(const OVERLAPPED* overlapped) {
    return file_->cancel_tagged(overlapped) ? TRUE : fail_with(ERROR_NOT_FOUND);
  }

  BOOL start_overlapped(DeviceIoRequest request, OVERLAPPED* overlapped, DWORD* transferred) {
    request.tag = overlapped;
    if (!overlapped_) {
      const DeviceIoResult result = run_synchronously(*file_, request);
      overlapped_finished(overlapped, result.status, result.error, result.information);
      return report(result, transferred);
    }
    struct Outcome {
      std::mutex mutex;
      bool done = false;
      DeviceIoResult result;
    };
    auto outcome = std::make_shared<Outcome>();
    overlapped_started(overlapped);
    file_->start(request, [outcome, overlapped](const DeviceIoResult& result) {
      {
        std::lock_guard lock(outcome->mutex);
        outcome->done = true;
        outcome->result = result;
      }
      overlapped_finished(overlapped, result.status, result.error, result.information);
    });
    std::lock_guard lock(outcome->mutex);
    if (!outcome->done) return fail_with(ERROR_IO_PENDING);
    return report(outcome->result, transferred);
  }

  WaitSource wait_source(int) const override { return WaitSource{.always_signalled = true}; }

  int duplicate_descriptor(int fd) const override {
    const int duplicate = KernelObject::duplicate_descriptor(fd);
    if (duplicate >= 0) handles_.fetch_add(1);
    return duplicate;
  }
  void close_descriptor(int fd) override {
    KernelObject::close_descriptor(fd);
    handles_.fetch_sub(1);
  }
  void after_close() override {
    if (handles_.load() == 0 && !cleaned_up_.exchange(true)) file_->cleanup();
  }

 private:
  BOOL transfer(const DeviceIoRequest& request, DWORD& transferred) {
    return report(run_synchronously(*file_, request), &transferred);
  }

  std::shared_ptr<DeviceFile> file_;
  bool overlapped_;
  mutable std::atomic<int> handles_{1};
  std::atomic<bool> cleaned_up_{false};
};

namespace {

bool starts_with(std::u16string_view path, std::u16string_view prefix) {
  return path.substr(0, prefix.size()) == prefix;
}

}  // namespace

BOOL start_overlapped_io(KernelObject& object, const DeviceIoRequest& request, OVERLAPPED* overlapped,
                         DWORD* transferred) {
  if (object.kind() != HandleKind::DeviceFile) return fail_with(ERROR_INVALID_PARAMETER);
  return static_cast<DeviceFileObject&>(object).start_overlapped(request, overlapped, transferred);
}

bool is_device_path(std::u16string_view path) {
  // Named pipes share the "\\.\" prefix but belong to the pipe file system.
  return (starts_with(path, u"\\\\.\\") || starts_with(path, u"\\\\?\\")) &&
         !starts_with(path, u"\\\\.\\pipe\\");
}

HANDLE open_device_file(std::u16string_view path, DWORD desired_access, bool inherit, bool overlapped) {
  DeviceNamespace* device_namespace = installed_namespace.load();
  if (device_namespace == nullptr) {
    fail_with(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DWORD error = ERROR_SUCCESS;
  auto file = device_namespace->open(path, desired_access, error);
  if (!file) {
    fail_with(error);
    return INVALID_HANDLE_VALUE;
  }
  const int fd = eventfd(0, inherit ? 0 : EFD_CLOEXEC);
  if (fd < 0) {
    const int open_error = errno;
    file->cleanup();
    fail_with_errno(open_error);
    return INVALID_HANDLE_VALUE;
  }
  return HandleTable::instance().add(fd, std::make_shared<DeviceFileObject>(std::move(file), overlapped));
}

}  // namespace winsim::detail

void winsim::SetDeviceNamespace(DeviceNamespace* device_namespace) {
  detail::installed_namespace.store(device_namespace);
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped) {
  using winsim::detail::fail_with;
  if (lpBytesReturned != nullptr) *lpBytesReturned = 0;
  // A synchronous call needs somewhere to put the count.
  if (lpOverlapped == nullptr && lpBytesReturned == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  auto object = winsim::detail::object_or_fail(hDevice);
  if (!object) return FALSE;
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08X", dwIoControlCode);
  if (const auto script =
          winsim::detail::OnCall("DeviceIoControl", winsim::TargetOf(hDevice), std::string("code=") + code);
      script.failed()) {
    return fail_with(script.error);
  }
  if (lpOverlapped != nullptr) {
    return winsim::detail::start_overlapped_io(*object,
                                               {.operation = winsim::DeviceIoOperation::DeviceControl,
                                                .control_code = dwIoControlCode,
                                                .input = lpInBuffer,
                                                .input_size = nInBufferSize,
                                                .output = lpOutBuffer,
                                                .output_size = nOutBufferSize},
                                               lpOverlapped, lpBytesReturned);
  }
  return object->control(winsim::detail::fd_of(hDevice), dwIoControlCode, lpInBuffer, nInBufferSize,
                         lpOutBuffer, nOutBufferSize, *lpBytesReturned);
}

BOOL CancelIoEx(HANDLE hFile, LPOVERLAPPED lpOverlapped) {
  using winsim::detail::fail_with;
  auto object = winsim::detail::object_or_fail(hFile);
  if (!object) return FALSE;
  if (const auto script = winsim::detail::OnCall("CancelIoEx", winsim::TargetOf(hFile)); script.failed()) {
    return fail_with(script.error);
  }
  if (lpOverlapped != nullptr) {
    // Only device handles run I/O that an OVERLAPPED can name.
    if (object->kind() != winsim::detail::HandleKind::DeviceFile) return fail_with(ERROR_NOT_FOUND);
    return static_cast<winsim::detail::DeviceFileObject&>(*object).cancel_one(lpOverlapped);
  }
  return object->cancel_io(winsim::detail::fd_of(hFile));
}
