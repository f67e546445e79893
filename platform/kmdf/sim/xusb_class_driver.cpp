// The scripted class driver of XUSB gamepads: start-up, the pending interrupt-IN readers, and the
// output commands, all sent down as internal device controls.

#include "platform/sim/kmdf_xusb_class_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "usb_configuration_request.h"

namespace winsim::kmdf {
namespace {

// An interrupt endpoint's largest packet; every read asks for this much.
constexpr ULONG kReadLength = 32;

// 0xC1: device to host, vendor request, to an interface.
constexpr UCHAR kVendorRead[8] = {0xC1, 0x01, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00};

// TransferBufferLength sits at the same place in every URB that moves data.
ULONG transfer_length_of(const URB& urb) {
  switch (urb.UrbHeader.Function) {
    case URB_FUNCTION_CONTROL_TRANSFER:
    case URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER:
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE:
    case URB_FUNCTION_GET_STATUS_FROM_DEVICE:
      return urb.UrbBulkOrInterruptTransfer.TransferBufferLength;
    default:
      return 0;
  }
}

void prepare_transfer(URB& urb, USBD_PIPE_HANDLE pipe, ULONG flags, void* buffer, ULONG length) {
  RtlZeroMemory(&urb, sizeof(urb));
  UsbBuildInterruptOrBulkTransferRequest(&urb, sizeof(_URB_BULK_OR_INTERRUPT_TRANSFER), pipe, buffer, nullptr,
                                         length, flags, nullptr);
}

}  // namespace

XusbClassDriver::XusbClassDriver(WDFDEVICE pad, XusbClassDriverOptions options)
    : target_(pad), options_(options) {}

XusbClassDriver::~XusbClassDriver() {
  Detach();
}

void XusbClassDriver::record(ULONG io_control_code, const URB* urb, UCHAR endpoint, NTSTATUS status) {
  UsbRequestRecord entry{.io_control_code = io_control_code, .endpoint = endpoint, .status = status};
  if (urb != nullptr) {
    entry.function = urb->UrbHeader.Function;
    entry.urb_status = urb->UrbHeader.Status;
    entry.transfer_length = transfer_length_of(*urb);
  }
  const bool inconsistent =
      urb != nullptr && status != STATUS_PENDING && NT_SUCCESS(status) != USBD_SUCCESS(entry.urb_status);
  if (inconsistent) {
    std::fprintf(stderr,
                 "winsim: XUSB class driver: URB function 0x%04X on endpoint 0x%02X completed with status "
                 "0x%08X but URB status 0x%08X\n",
                 static_cast<unsigned>(entry.function), static_cast<unsigned>(endpoint),
                 static_cast<unsigned>(status), static_cast<unsigned>(entry.urb_status));
  }
  std::lock_guard lock(mutex_);
  requests_.push_back(entry);
  if (inconsistent) inconsistent_.push_back(entry);
}

std::vector<UsbRequestRecord> XusbClassDriver::InconsistentCompletions() const {
  std::lock_guard lock(mutex_);
  return inconsistent_;
}

NTSTATUS XusbClassDriver::submit(URB& urb, UCHAR endpoint) {
  const NTSTATUS status = target_.Call(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb).status;
  record(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb, endpoint, status);
  return status;
}

NTSTATUS XusbClassDriver::get_descriptor(UCHAR type, ULONG length, std::vector<UCHAR>& into) {
  into.assign(length, 0);
  URB urb{};
  UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), type, 0, 0, into.data(),
                               nullptr, length, nullptr);
  const NTSTATUS status = submit(urb, 0);
  if (NT_SUCCESS(status)) {
    into.resize(std::min<size_t>(urb.UrbControlDescriptorRequest.TransferBufferLength, length));
  }
  return status;
}

NTSTATUS XusbClassDriver::select_configuration(std::vector<UCHAR>& descriptor) {
  detail::ConfigurationRequest request(descriptor);
  const NTSTATUS status = submit(request.urb(), 0);
  if (!NT_SUCCESS(status)) return status;
  std::lock_guard lock(mutex_);
  for (const auto& [endpoint, handle] : request.pipes()) pipes_[endpoint] = handle;
  return status;
}

NTSTATUS XusbClassDriver::vendor_read() {
  std::array<UCHAR, 4> answer{};
  URB urb{};
  auto& control = urb.UrbControlTransfer;
  control.Hdr.Length = sizeof(_URB_CONTROL_TRANSFER);
  control.Hdr.Function = URB_FUNCTION_CONTROL_TRANSFER;
  control.TransferFlags = USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK | USBD_DEFAULT_PIPE_TRANSFER;
  control.TransferBuffer = answer.data();
  control.TransferBufferLength = static_cast<ULONG>(answer.size());
  std::memcpy(control.SetupPacket, kVendorRead, sizeof(kVendorRead));
  const NTSTATUS status = submit(urb, 0);
  if (!NT_SUCCESS(status)) return status;
  std::lock_guard lock(mutex_);
  vendor_answers_.push_back(answer);
  return status;
}

NTSTATUS XusbClassDriver::Start() {
  {
    // Started once: a second start would keep two reads pending on each pipe.
    std::lock_guard lock(mutex_);
    if (started_) return STATUS_INVALID_DEVICE_STATE;
    started_ = true;
  }
  std::vector<UCHAR> device;
  NTSTATUS status = get_descriptor(USB_DEVICE_DESCRIPTOR_TYPE, sizeof(USB_DEVICE_DESCRIPTOR), device);
  if (!NT_SUCCESS(status)) return status;
  // Its first 9 bytes, for the total length of the whole configuration.
  std::vector<UCHAR> configuration;
  status =
      get_descriptor(USB_CONFIGURATION_DESCRIPTOR_TYPE, sizeof(USB_CONFIGURATION_DESCRIPTOR), configuration);
  if (!NT_SUCCESS(status)) return status;
  if (configuration.size() < sizeof(USB_CONFIGURATION_DESCRIPTOR)) return STATUS_INVALID_DEVICE_STATE;
  USB_CONFIGURATION_DESCRIPTOR head;
  std::memcpy(&head, configuration.data(), sizeof(head));
  status = get_descriptor(USB_CONFIGURATION_DESCRIPTOR_TYPE, head.wTotalLength, configuration);
  if (!NT_SUCCESS(status)) return status;
  {
    std::lock_guard lock(mutex_);
    device_descriptor_ = device;
    configuration_descriptor_ = configuration;
  }
  status = select_configuration(configuration);
  if (!NT_SUCCESS(status)) return status;
  ULONG port_status = 0;
  status = target_.Call(IOCTL_INTERNAL_USB_GET_PORT_STATUS, &port_status).status;
  record(IOCTL_INTERNAL_USB_GET_PORT_STATUS, nullptr, 0, status);
  if (!NT_SUCCESS(status)) return status;
  {
    std::lock_guard lock(mutex_);
    port_status_ = port_status;
  }
  for (int read = 0; read < 2; ++read) {
    status = vendor_read();
    if (!NT_SUCCESS(status)) return status;
  }
  std::lock_guard lock(mutex_);
  if (detaching_) return STATUS_DEVICE_REMOVED;
  for (UCHAR endpoint : {kInputEndpoint, kSecondInputEndpoint}) {
    if (!pipes_.contains(endpoint)) continue;
    auto reader = std::make_unique<Reader>();
    reader->endpoint = endpoint;
    Reader* started = reader.get();
    readers_.push_back(std::move(reader));
    started->thread = std::thread([this, started] { read_loop(*started); });
  }
  return STATUS_SUCCESS;
}

void XusbClassDriver::read_loop(Reader& reader) {
  USBD_PIPE_HANDLE pipe = nullptr;
  {
    std::lock_guard lock(mutex_);
    pipe = pipes_[reader.endpoint];
  }
  for (;;) {
    std::array<UCHAR, kReadLength> buffer{};
    URB urb;
    prepare_transfer(urb, pipe, USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, buffer.data(),
                     kReadLength);
    PMDL mdl = nullptr;
    if (options_.in_transfers_by_mdl) {
      mdl = IoAllocateMdl(buffer.data(), kReadLength, FALSE, FALSE, nullptr);
      if (mdl == nullptr) return;
      MmBuildMdlForNonPagedPool(mdl);
      urb.UrbBulkOrInterruptTransfer.TransferBuffer = nullptr;
      urb.UrbBulkOrInterruptTransfer.TransferBufferMDL = mdl;
    }
    std::shared_ptr<InternalIoRequest> sent;
    {
      // Sent under the lock, so that Detach either sees it to cancel or stops the loop before it.
      std::lock_guard lock(mutex_);
      if (detaching_) {
        if (mdl != nullptr) IoFreeMdl(mdl);
        return;
      }
      sent = target_.Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb);
      reader.pending = sent;
    }
    const NTSTATUS status = sent->Wait().status;
    if (mdl != nullptr) IoFreeMdl(mdl);
    record(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb, reader.endpoint, status);
    std::lock_guard lock(mutex_);
    reader.pending.reset();
    // A cancelled or failed read ends the reader: the pipe was aborted or the device went away.
    if (!NT_SUCCESS(status)) return;
    const ULONG length = std::min(urb.UrbBulkOrInterruptTransfer.TransferBufferLength, kReadLength);
    messages_[reader.endpoint].emplace_back(buffer.begin(), buffer.begin() + length);
    message_arrived_.notify_all();
  }
}

NTSTATUS XusbClassDriver::send_out(const std::vector<UCHAR>& bytes) {
  USBD_PIPE_HANDLE pipe = PipeHandle(kOutputEndpoint);
  if (pipe == nullptr) return STATUS_INVALID_DEVICE_STATE;
  std::vector<UCHAR> buffer(bytes);
  URB urb;
  prepare_transfer(urb, pipe, USBD_TRANSFER_DIRECTION_OUT, buffer.data(), static_cast<ULONG>(buffer.size()));
  return submit(urb, kOutputEndpoint);
}

NTSTATUS XusbClassDriver::SetPlayerLed(UCHAR slot) {
  if (slot > 3) return STATUS_INVALID_PARAMETER;
  return send_out({0x01, 0x03, static_cast<UCHAR>(slot + 2)});
}

NTSTATUS XusbClassDriver::SetRumble(UCHAR large_motor, UCHAR small_motor) {
  return send_out({0x00, 0x08, 0x00, large_motor, small_motor, 0x00, 0x00, 0x00});
}

NTSTATUS XusbClassDriver::AbortPipe(UCHAR endpoint) {
  URB urb{};
  urb.UrbPipeRequest.Hdr.Length = sizeof(_URB_PIPE_REQUEST);
  urb.UrbPipeRequest.Hdr.Function = URB_FUNCTION_ABORT_PIPE;
  urb.UrbPipeRequest.PipeHandle = PipeHandle(endpoint);
  return submit(urb, endpoint);
}

void XusbClassDriver::Detach() {
  std::vector<UCHAR> reading;
  {
    std::lock_guard lock(mutex_);
    if (detaching_) return;
    detaching_ = true;
    for (const auto& reader : readers_) reading.push_back(reader->endpoint);
  }
  // A device being removed refuses the aborts; its queues cancel what they hold anyway.
  if (!target_.Removed()) {
    for (UCHAR endpoint : reading) AbortPipe(endpoint);
  }
  std::vector<std::shared_ptr<InternalIoRequest>> pending;
  {
    std::lock_guard lock(mutex_);
    for (const auto& reader : readers_) {
      if (reader->pending) pending.push_back(reader->pending);
    }
  }
  for (const auto& request : pending) request->Cancel();
  for (const auto& reader : readers_) {
    if (reader->thread.joinable()) reader->thread.join();
  }
}

std::vector<UCHAR> XusbClassDriver::DeviceDescriptor() const {
  std::lock_guard lock(mutex_);
  return device_descriptor_;
}

std::vector<UCHAR> XusbClassDriver::ConfigurationDescriptor() const {
  std::lock_guard lock(mutex_);
  return configuration_descriptor_;
}

std::vector<std::array<UCHAR, 4>> XusbClassDriver::VendorAnswers() const {
  std::lock_guard lock(mutex_);
  return vendor_answers_;
}

ULONG XusbClassDriver::PortStatus() const {
  std::lock_guard lock(mutex_);
  return port_status_;
}

USBD_PIPE_HANDLE XusbClassDriver::PipeHandle(UCHAR endpoint) const {
  std::lock_guard lock(mutex_);
  const auto found = pipes_.find(endpoint);
  return found != pipes_.end() ? found->second : nullptr;
}

std::vector<XusbClassDriver::Message> XusbClassDriver::Messages(UCHAR endpoint) const {
  std::lock_guard lock(mutex_);
  const auto found = messages_.find(endpoint);
  return found != messages_.end() ? found->second : std::vector<Message>{};
}

std::optional<XusbClassDriver::Report> XusbClassDriver::NextReport(std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    auto& received = messages_[kInputEndpoint];
    while (next_report_ < received.size()) {
      const Message& message = received[next_report_++];
      if (message.size() == std::tuple_size_v<Report> && message[0] == 0x00 && message[1] == 0x14) {
        Report report;
        std::copy(message.begin(), message.end(), report.begin());
        return report;
      }
    }
    if (message_arrived_.wait_until(lock, give_up) == std::cv_status::timeout) {
      if (next_report_ >= messages_[kInputEndpoint].size()) return std::nullopt;
    }
  }
}

bool XusbClassDriver::Reading(UCHAR endpoint) const {
  std::lock_guard lock(mutex_);
  return std::any_of(readers_.begin(), readers_.end(), [endpoint](const auto& reader) {
    return reader->endpoint == endpoint && reader->pending;
  });
}

std::vector<UsbRequestRecord> XusbClassDriver::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace winsim::kmdf
