// The HID class driver above a UMDF minidriver: installing it, start-up, the pending reads, and any I/O
// control a test sends, each a device I/O control with its own buffers, as the reflector hands them on.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device_removal.h"
#include "driver.h"
#include "platform/sim/kmdf_control.h"
#include "platform/sim/umdf_hid_class_driver.h"

namespace winsim::umdf {
namespace {

// Trims the output to the length the driver reported, capped at the buffer's size: a claimed 300
// bytes from a 256-byte buffer yields 256.
std::vector<UCHAR> answered(const HidIoResult& result) {
  const size_t length = std::min<size_t>(result.information, result.output.size());
  return {result.output.begin(), result.output.begin() + static_cast<std::ptrdiff_t>(length)};
}

// Renders bytes as lowercase hex pairs separated by single spaces, so {0x01, 0xAB} gives "01 ab";
// the four-character buffer fits a space, two digits and the terminator.
std::string hex(const std::vector<UCHAR>& bytes) {
  std::string text;
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(digits, sizeof(digits), i == 0 ? "%02x" : " %02x", bytes[i]);
    text += digits;
  }
  return text;
}

}  // namespace

HidClassDriver::HidClassDriver(HidMinidriver minidriver, HidClassDriverOptions options)
    : minidriver_(std::move(minidriver)), options_(options) {}

// Removal joins the reader threads, which use this object, before its members go; a second call
// after an explicit removal finds nothing left to stop or join.
HidClassDriver::~HidClassDriver() {
  RemoveDevice();
}

std::shared_ptr<HidIoRequest> HidClassDriver::Send(ULONG io_control_code, const std::vector<UCHAR>& input,
                                                   size_t output_length) {
  auto buffers = std::make_shared<HidIoRequest::Buffers>();
  buffers->input = input;
  buffers->output.assign(output_length, kUnwritten);
  kmdf::InternalIoTarget* target = nullptr;
  {
    std::lock_guard lock(mutex_);
    target = target_.get();
  }
  // Before Start has created the target, the request comes back already finished with
  // STATUS_INVALID_DEVICE_STATE and no I/O behind it.
  if (target == nullptr) return std::make_shared<HidIoRequest>(nullptr, buffers, STATUS_INVALID_DEVICE_STATE);
  // The completion keeps the buffers until the driver is done with them, whatever the sender keeps.
  auto io = target->SendDeviceControl(io_control_code, buffers->input.data(), buffers->input.size(),
                                      buffers->output.data(), buffers->output.size(),
                                      [buffers](const kmdf::InternalIoResult&) {});
  return std::make_shared<HidIoRequest>(std::move(io), std::move(buffers));
}

HidIoResult HidClassDriver::Call(ULONG io_control_code, const std::vector<UCHAR>& input,
                                 size_t output_length) {
  return Send(io_control_code, input, output_length)->Wait();
}

// Logs each start-up request's code, status and length in the order Start makes them, failures
// included.
HidIoResult HidClassDriver::start_up_call(ULONG io_control_code, const std::vector<UCHAR>& input,
                                          size_t output_length) {
  HidIoResult result = Call(io_control_code, input, output_length);
  std::lock_guard lock(mutex_);
  requests_.push_back({io_control_code, result.status, result.information});
  return result;
}

// Runs at most once and never after removal. The steps are: load the driver, add the device, then
// ask for the HID descriptor, the report descriptor it sizes, the attributes, three strings and
// activation; answers are stored and readers launched only when all required steps pass.
NTSTATUS HidClassDriver::Start() {
  {
    std::lock_guard lock(mutex_);
    if (started_ || removed_) return STATUS_INVALID_DEVICE_STATE;
    started_ = true;
  }
  // The UMDF host runs the driver: no IRQL there, every callback at PASSIVE_LEVEL.
  kmdf::detail::mark_user_mode_service(minidriver_.service);
  NTSTATUS status = minidriver_.driver_entry != nullptr
                        ? kmdf::StartDriver(minidriver_.service, minidriver_.driver_entry)
                        : kmdf::LoadDriver(minidriver_.service, minidriver_.library_path);
  if (!NT_SUCCESS(status)) return status;
  status = kmdf::AddDevice(minidriver_.service, minidriver_.hardware_ids);
  // A failed AddDevice leaves the driver loaded, so it is stopped here; driver_running_ stays
  // false, so RemoveDevice will not stop it again.
  if (!NT_SUCCESS(status)) {
    kmdf::StopDriver(minidriver_.service);
    return status;
  }
  {
    const WDFDEVICE device = kmdf::Devices(minidriver_.service).back();
    std::lock_guard lock(mutex_);
    driver_running_ = true;
    device_ = device;
    target_ = std::make_unique<kmdf::InternalIoTarget>(device);
  }

  const HidIoResult hid = start_up_call(IOCTL_HID_GET_DEVICE_DESCRIPTOR, {}, sizeof(HID_DESCRIPTOR));
  if (!NT_SUCCESS(hid.status)) return hid.status;
  HID_DESCRIPTOR descriptor{};
  // Without the full 9-byte descriptor there is no report-descriptor length to ask with, so
  // start-up fails.
  if (hid.information < sizeof(descriptor)) return STATUS_INVALID_DEVICE_STATE;
  std::memcpy(&descriptor, hid.output.data(), sizeof(descriptor));
  const HidIoResult report =
      start_up_call(IOCTL_HID_GET_REPORT_DESCRIPTOR, {}, descriptor.DescriptorList[0].wReportLength);
  if (!NT_SUCCESS(report.status)) return report.status;
  const HidIoResult attributes =
      start_up_call(IOCTL_HID_GET_DEVICE_ATTRIBUTES, {}, sizeof(HID_DEVICE_ATTRIBUTES));
  if (!NT_SUCCESS(attributes.status)) return attributes.status;
  const std::vector<UCHAR> report_descriptor = answered(report);
  hid::ReportDescriptorCheck parsed =
      hid::CheckReportDescriptor(report_descriptor.data(), report_descriptor.size());
  if (!parsed.accepted()) {
    HID_DEVICE_ATTRIBUTES ids{};
    std::memcpy(&ids, attributes.output.data(), std::min(sizeof(ids), attributes.output.size()));
    std::fprintf(stderr,
                 "winsim: HID class: device %04x:%04x failed to start: its report descriptor is refused with "
                 "status 0x%08X: %s\n",
                 ids.VendorID, ids.ProductID, static_cast<unsigned>(parsed.status), parsed.refusal.c_str());
    return parsed.status;
  }
  std::vector<std::pair<USHORT, std::u16string>> strings;
  for (const USHORT id : {HID_STRING_ID_IMANUFACTURER, HID_STRING_ID_IPRODUCT, HID_STRING_ID_ISERIALNUMBER}) {
    // The string ID goes in the low 16 bits and the language in the high 16, little-endian:
    // manufacturer (14) becomes 0e 00 followed by the two language bytes.
    const std::vector<UCHAR> input{static_cast<UCHAR>(id), static_cast<UCHAR>(id >> 8),
                                   static_cast<UCHAR>(kLanguage), static_cast<UCHAR>(kLanguage >> 8)};
    const HidIoResult string = start_up_call(IOCTL_HID_GET_STRING, input, kStringLength);
    // A refused string is left out rather than failing start-up; String then returns empty for
    // that ID.
    if (!NT_SUCCESS(string.status)) continue;
    const std::vector<UCHAR> bytes = answered(string);
    // The answer is read as UTF-16, dropping an odd trailing byte, and cut at its first null: 14
    // bytes give 7 characters, then 6 if the last is the terminator.
    std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    strings.emplace_back(id, std::move(text));
  }
  const HidIoResult activated = start_up_call(IOCTL_HID_ACTIVATE_DEVICE, {}, 0);
  if (!NT_SUCCESS(activated.status)) return activated.status;

  // Answers are stored even if removal came during start-up, but readers start only if removed_ is
  // still clear under this lock, so every reader started is one RemoveDevice will swap out and
  // join.
  std::lock_guard lock(mutex_);
  hid_descriptor_ = answered(hid);
  report_descriptor_ = report_descriptor;
  parsed_ = std::move(parsed);
  attributes_ = answered(attributes);
  strings_ = std::move(strings);
  if (removed_) return STATUS_DEVICE_REMOVED;
  // Each reader keeps one read outstanding, so pending_reads readers give that many concurrent
  // reads.
  for (size_t i = 0; i < options_.pending_reads; ++i) readers_.emplace_back([this] { read_loop(); });
  return STATUS_SUCCESS;
}

// Sends a new read after each successful completion; it stops at the first failed read, such as
// one cancelled by removal's purge, or once removal is flagged.
void HidClassDriver::read_loop() {
  for (;;) {
    std::shared_ptr<HidIoRequest> read;
    {
      std::lock_guard lock(mutex_);
      if (removed_) return;
    }
    read = Send(IOCTL_HID_READ_REPORT, {}, options_.read_length);
    {
      std::lock_guard lock(mutex_);
      pending_reads_.push_back(read);
    }
    const HidIoResult result = read->Wait();
    {
      std::lock_guard lock(mutex_);
      std::erase(pending_reads_, read);
      // Every completed read is logged. Only successful ones are checked against the parsed
      // descriptor and sorted into reports or dropped reports.
      requests_.push_back({IOCTL_HID_READ_REPORT, result.status, result.information});
      if (NT_SUCCESS(result.status)) {
        std::vector<UCHAR> report = answered(result);
        if (const auto fault = parsed_.InputReportFault(report.data(), report.size())) {
          // Logged before it is counted, so that whoever sees it counted finds it in the log.
          log_dropped_report(report, *fault);
          dropped_reports_.push_back(std::move(report));
        } else {
          reports_.push_back(std::move(report));
        }
      }
    }
    if (!NT_SUCCESS(result.status)) return;
  }
}

// Flags removal first, so readers send no further reads and Start launches none; the state is
// swapped out under the lock, so a repeat call does nothing.
void HidClassDriver::RemoveDevice() {
  bool stop = false;
  WDFDEVICE device = nullptr;
  std::vector<std::thread> readers;
  {
    std::lock_guard lock(mutex_);
    removed_ = true;
    stop = driver_running_;
    device = device_;
    driver_running_ = false;
    readers.swap(readers_);
  }
  // The queues drain first, so that no request is still in the driver when its device goes; the readers,
  // whose reads that cancels, end before the driver's image is unloaded, since a reader may still be
  // returning through the driver's code after its read was parked.
  if (stop) detail::purge_device_queues(device);
  for (auto& reader : readers) reader.join();
  if (stop) kmdf::StopDriver(minidriver_.service);
}

WDFDEVICE HidClassDriver::Device() const {
  std::lock_guard lock(mutex_);
  return removed_ ? nullptr : device_;
}

std::vector<UCHAR> HidClassDriver::HidDescriptor() const {
  std::lock_guard lock(mutex_);
  return hid_descriptor_;
}

std::vector<UCHAR> HidClassDriver::ReportDescriptor() const {
  std::lock_guard lock(mutex_);
  return report_descriptor_;
}

std::vector<UCHAR> HidClassDriver::Attributes() const {
  std::lock_guard lock(mutex_);
  return attributes_;
}

// Only strings the device answered during start-up are kept; any other ID gives an empty string,
// as does any ID before start-up finishes.
std::u16string HidClassDriver::String(USHORT string_id) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, text] : strings_) {
    if (id == string_id) return text;
  }
  return {};
}

std::vector<HidRequestRecord> HidClassDriver::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t HidClassDriver::PendingReads() const {
  std::lock_guard lock(mutex_);
  return pending_reads_.size();
}

std::vector<std::vector<UCHAR>> HidClassDriver::Reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

void HidClassDriver::log_dropped_report(const std::vector<UCHAR>& report, const std::string& why) const {
  // The first byte is shown as the report ID only when the descriptor numbers its reports;
  // otherwise 0 is shown.
  const unsigned report_id = parsed_.numbered && !report.empty() ? report[0] : 0u;
  std::fprintf(stderr, "winsim: HID class: input report %u [%s] dropped: %s\n", report_id,
               hex(report).c_str(), why.c_str());
}

std::vector<std::vector<UCHAR>> HidClassDriver::DroppedReports() const {
  std::lock_guard lock(mutex_);
  return dropped_reports_;
}

}  // namespace winsim::umdf
