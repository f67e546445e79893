#pragma once

// Where CreateFileW finds devices. Kernel32 knows nothing of drivers: paths in the device namespace
// ("\\.\Name", "\\?\" interface paths) are handed to whatever I/O manager has installed itself here (the
// driver framework's stand-in), and the handle it opens routes every read, write, I/O control, cancel and
// close of that file back to it. Stand-in areas use this header; system code and tests never do.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/win32.h"

namespace winsim {

enum class DeviceIoOperation { Read, Write, DeviceControl };

struct DeviceIoRequest {
  DeviceIoOperation operation = DeviceIoOperation::DeviceControl;
  DWORD control_code = 0;
  // The caller's buffers, valid until the request's completion has been called.
  const void* input = nullptr;
  DWORD input_size = 0;
  void* output = nullptr;
  DWORD output_size = 0;
  // What identifies the request to a cancel of this one I/O: the caller's OVERLAPPED, or null.
  const void* tag = nullptr;
};

struct DeviceIoResult {
  std::int32_t status = 0;  // the NTSTATUS the driver completed with
  DWORD error = 0;          // what that status means to a Win32 caller (ERROR_SUCCESS for success)
  ULONG_PTR information = 0;
};

// One open file object on a device, shared by every handle duplicated from the one CreateFileW gave.
class DeviceFile {
 public:
  virtual ~DeviceFile() = default;
  // Sends one request. `done` runs exactly once, on whatever thread finishes the request, which may be
  // the calling one before start returns.
  virtual void start(const DeviceIoRequest& request, std::function<void(const DeviceIoResult&)> done) = 0;
  // Cancels every request of this file that is still pending; false when there was none.
  virtual bool cancel_pending() = 0;
  // Cancels the pending requests sent with this tag; false when there was none.
  virtual bool cancel_tagged(const void* tag) = 0;
  // The last handle to the file was closed.
  virtual void cleanup() = 0;
};

class DeviceNamespace {
 public:
  // The file for `path`, or null with the Win32 error that CreateFileW reports.
  virtual std::shared_ptr<DeviceFile> open(std::u16string_view path, DWORD desired_access, DWORD& error) = 0;

 protected:
  ~DeviceNamespace() = default;
};

// Installs the namespace that serves device paths from now on; null removes it.
void SetDeviceNamespace(DeviceNamespace* device_namespace);

}  // namespace winsim
