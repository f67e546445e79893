#include "hid_device.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/system_error.h"
#include "public.h"

namespace quorv::host {
namespace {

// Large enough for any report a descriptor declares in practice; the driver fails a request whose buffer
// cannot hold the operation, which ends the run with that failure.
constexpr DWORD kLargestPayload = 65536;

// "<call> failed with NTSTATUS 0x...: <Win32 text> (os error N)"; the NTSTATUS is what the driver said,
// the Win32 error its mapping.
Error control_error(const std::string& call, const OVERLAPPED& overlapped, DWORD error) {
  char status[16];
  std::snprintf(status, sizeof(status), "0x%08X", static_cast<unsigned>(overlapped.Internal));
  return win32_error(error).context(call + " failed with NTSTATUS " + status);
}

// Waits for an overlapped call that DeviceIoControl or WriteFile started.
std::expected<DWORD, Error> finish(HANDLE device, BOOL started, OVERLAPPED& overlapped,
                                   const std::string& call) {
  if (!started && GetLastError() != ERROR_IO_PENDING) {
    const DWORD error = GetLastError();
    return std::unexpected(control_error(call, overlapped, error));
  }
  DWORD transferred = 0;
  if (!GetOverlappedResult(device, &overlapped, &transferred, TRUE)) {
    const DWORD error = GetLastError();
    return std::unexpected(control_error(call, overlapped, error));
  }
  return transferred;
}

std::expected<OwnedHandle, Error> new_event() {
  OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return std::unexpected(last_win32_error().context("CreateEventW failed"));
  return event;
}

}  // namespace

std::expected<HidControlDevice, Error> HidControlDevice::open() {
  OwnedHandle handle(CreateFileW(TEXT("\\\\.\\QuorvGamepad"), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  if (!handle) return std::unexpected(last_win32_error().context("CreateFileW(\\\\.\\QuorvGamepad) failed"));
  return HidControlDevice(std::move(handle));
}

std::expected<void, Error> HidControlDevice::control(DWORD code, const char* name, const void* input,
                                                     DWORD input_size) {
  auto event = new_event();
  if (!event) return std::unexpected(event.error());
  OVERLAPPED overlapped{};
  overlapped.hEvent = event->get();
  const BOOL started = DeviceIoControl(handle_.get(), code, const_cast<void*>(input), input_size, nullptr, 0,
                                       nullptr, &overlapped);
  auto finished = finish(handle_.get(), started, overlapped, std::string("DeviceIoControl(") + name + ")");
  if (!finished) return std::unexpected(finished.error());
  return {};
}

std::expected<void, Error> HidControlDevice::configure(std::uint32_t flags, std::uint16_t vendor_id,
                                                       std::uint16_t product_id, std::uint16_t version) {
  const QUORV_HID_CONFIG config{QUORV_HID_CONFIG_VERSION, flags, vendor_id, product_id, version, 0};
  return control(IOCTL_QUORV_HID_CONFIGURE, "IOCTL_QUORV_HID_CONFIGURE", &config, sizeof(config));
}

std::expected<void, Error> HidControlDevice::set_report_descriptor(
    const std::vector<std::uint8_t>& descriptor) {
  return control(IOCTL_QUORV_HID_SET_REPORT_DESCRIPTOR, "IOCTL_QUORV_HID_SET_REPORT_DESCRIPTOR",
                 descriptor.data(), static_cast<DWORD>(descriptor.size()));
}

std::expected<void, Error> HidControlDevice::create() {
  return control(IOCTL_QUORV_HID_CREATE, "IOCTL_QUORV_HID_CREATE", nullptr, 0);
}

std::expected<void, Error> HidControlDevice::start() {
  return control(IOCTL_QUORV_HID_START, "IOCTL_QUORV_HID_START", nullptr, 0);
}

std::expected<void, Error> HidControlDevice::write_report(const std::vector<std::uint8_t>& report) {
  auto event = new_event();
  if (!event) return std::unexpected(event.error());
  OVERLAPPED overlapped{};
  overlapped.hEvent = event->get();
  const BOOL started =
      WriteFile(handle_.get(), report.data(), static_cast<DWORD>(report.size()), nullptr, &overlapped);
  auto finished = finish(handle_.get(), started, overlapped, "WriteFile");
  if (!finished) return std::unexpected(finished.error());
  return {};
}

std::expected<void, Error> HidControlDevice::complete(std::uint32_t id, std::int32_t status) {
  const QUORV_HID_COMPLETION completion{id, status};
  return control(IOCTL_QUORV_HID_COMPLETE_OPERATION, "IOCTL_QUORV_HID_COMPLETE_OPERATION", &completion,
                 sizeof(completion));
}

std::expected<void, Error> HidControlDevice::complete_with_data(std::uint32_t id, std::int32_t status,
                                                                const std::vector<std::uint8_t>& data) {
  const QUORV_HID_COMPLETION_DATA header{id, status, static_cast<ULONG>(data.size())};
  std::vector<std::uint8_t> input(sizeof(header) + data.size());
  std::memcpy(input.data(), &header, sizeof(header));
  if (!data.empty()) std::memcpy(input.data() + sizeof(header), data.data(), data.size());
  return control(IOCTL_QUORV_HID_COMPLETE_OPERATION_DATA, "IOCTL_QUORV_HID_COMPLETE_OPERATION_DATA",
                 input.data(), static_cast<DWORD>(input.size()));
}

HidOperationRequest::HidOperationRequest(OwnedHandle event)
    : event_(std::move(event)),
      overlapped_(std::make_unique<OVERLAPPED>()),
      buffer_(QUORV_HID_OPERATION_FIXED_SIZE + kLargestPayload) {}

std::expected<HidOperationRequest, Error> HidOperationRequest::make() {
  auto event = new_event();
  if (!event) return std::unexpected(event.error());
  return HidOperationRequest(std::move(*event));
}

std::expected<void, Error> HidOperationRequest::send(HANDLE device) {
  *overlapped_ = OVERLAPPED{};
  overlapped_->hEvent = event_.get();
  ResetEvent(event_.get());
  if (!DeviceIoControl(device, IOCTL_QUORV_HID_GET_OPERATION, nullptr, 0, buffer_.data(),
                       static_cast<DWORD>(buffer_.size()), nullptr, overlapped_.get()) &&
      GetLastError() != ERROR_IO_PENDING) {
    const DWORD error = GetLastError();
    return std::unexpected(
        control_error("DeviceIoControl(IOCTL_QUORV_HID_GET_OPERATION)", *overlapped_, error));
  }
  pending_ = true;
  return {};
}

std::expected<std::optional<HidOperation>, Error> HidOperationRequest::result(HANDLE device) {
  DWORD transferred = 0;
  if (!GetOverlappedResult(device, overlapped_.get(), &transferred, FALSE)) {
    const DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return std::nullopt;
    pending_ = false;
    return std::unexpected(
        control_error("DeviceIoControl(IOCTL_QUORV_HID_GET_OPERATION)", *overlapped_, error));
  }
  pending_ = false;
  if (transferred < QUORV_HID_OPERATION_FIXED_SIZE) {
    return std::unexpected(Error("IOCTL_QUORV_HID_GET_OPERATION answered " + std::to_string(transferred) +
                                 " bytes, fewer than an operation's header"));
  }
  QUORV_HID_OPERATION header;
  std::memcpy(&header, buffer_.data(), sizeof(header));
  HidOperation operation;
  operation.type = static_cast<HidOperationType>(header.Type);
  operation.id = header.Id;
  operation.report_id = header.ReportId;
  operation.length = header.Length;
  // The payload runs from offset 13 up to the byte after it, which the driver sends as 0.
  operation.payload.assign(buffer_.begin() + sizeof(header), buffer_.begin() + transferred - 1);
  return operation;
}

void HidOperationRequest::cancel(HANDLE device) {
  if (!pending_) return;
  CancelIoEx(device, overlapped_.get());
  DWORD transferred = 0;
  GetOverlappedResult(device, overlapped_.get(), &transferred, TRUE);
  pending_ = false;
}

}  // namespace quorv::host
