#pragma once

// A scripted stand-in for Windows' HID class driver above a UMDF HID minidriver (with the kernel's
// pass-through driver and the UMDF reflector between them, which hand the class driver's requests to
// the minidriver as device I/O controls). It starts the minidriver under its service and adds its
// device, as installing the device does, sends what the class driver sends when the device starts,
// keeps read-report requests pending, and lets tests and tools send any I/O control with the buffers
// they choose. System code never includes this header.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/hid_report_descriptor.h"
#include "platform/sim/kmdf_internal_io.h"
#include "platform/umdf.h"

namespace winsim::umdf {

// What the minidriver answered. `output` is the whole output buffer as the request left it: bytes the
// driver did not write keep HidClassDriver::kUnwritten.
struct HidIoResult {
  NTSTATUS status = STATUS_PENDING;
  ULONG_PTR information = 0;
  std::vector<UCHAR> output;
  friend bool operator==(const HidIoResult&, const HidIoResult&) = default;
};

// One request on its way to the minidriver, with the buffers it was sent with.
class HidIoRequest {
 public:
  struct Buffers {
    std::vector<UCHAR> input;
    std::vector<UCHAR> output;
  };
  // A request on its way, or (without one) the answer the sender got at once.
  HidIoRequest(std::shared_ptr<kmdf::InternalIoRequest> io, std::shared_ptr<const Buffers> buffers,
               NTSTATUS refused = STATUS_SUCCESS);

  bool Completed() const;
  HidIoResult Wait() const;
  // Null when it was not completed within the time.
  std::optional<HidIoResult> WaitFor(std::chrono::milliseconds timeout) const;
  // As IoCancelIrp: a queue still holding the request lets it go, a driver's cancel routine runs. False
  // when it was already completed.
  bool Cancel();

 private:
  HidIoResult result(const kmdf::InternalIoResult& io) const;

  std::shared_ptr<kmdf::InternalIoRequest> io_;
  std::shared_ptr<const Buffers> buffers_;
  NTSTATUS refused_;
};

// The minidriver image and the device Plug and Play finds for it: linked into the program (driver_entry)
// or a library to load (library_path), started under `service`.
struct HidMinidriver {
  std::u16string service;
  PDRIVER_INITIALIZE driver_entry = nullptr;
  std::u16string library_path;
  std::vector<std::u16string> hardware_ids;
};

struct HidClassDriverOptions {
  // Read-report requests the class driver keeps pending, each with an output buffer of read_length bytes.
  size_t pending_reads = 2;
  size_t read_length = 64;
};

// One request the class driver sent on its own (start-up and reads) and how it ended.
struct HidRequestRecord {
  ULONG io_control_code = 0;
  NTSTATUS status = STATUS_PENDING;
  ULONG_PTR information = 0;
  friend bool operator==(const HidRequestRecord&, const HidRequestRecord&) = default;
};

class HidClassDriver {
 public:
  // What an output buffer holds where the driver wrote nothing.
  static constexpr UCHAR kUnwritten = 0xCD;
  // Output length of the start-up's get-string requests (126 characters and the terminator).
  static constexpr size_t kStringLength = 256;
  // Language ID in the high 16 bits of the start-up's get-string input (English, United States).
  static constexpr USHORT kLanguage = 0x0409;

  explicit HidClassDriver(HidMinidriver minidriver, HidClassDriverOptions options = {});
  // Removes the device if it is still there.
  ~HidClassDriver();
  HidClassDriver(const HidClassDriver&) = delete;
  HidClassDriver& operator=(const HidClassDriver&) = delete;

  // Starts the minidriver and adds its device (the failing status of either is returned, the driver
  // then unloaded), then, as when the device starts: the HID descriptor (a 9-byte buffer), the report
  // descriptor (the length the HID descriptor gives), the device attributes (32 bytes), the manufacturer,
  // product and serial-number strings (a string the device refuses stays empty, as devices may have
  // none), and activation. A failure of the descriptors, attributes or activation ends start-up and is
  // returned, and so does a report descriptor that Windows' HID parser refuses
  // (platform/sim/hid_report_descriptor.h), with the parser's status, logged on stderr with the reason,
  // before activation; otherwise `pending_reads` read-report requests stay pending, each sent again when
  // the driver completes it with success. A second Start is STATUS_INVALID_DEVICE_STATE.
  NTSTATUS Start();

  // Sends an I/O control with a copy of `input` (a buffer of exactly its size) and an output buffer of
  // `output_length` bytes filled with kUnwritten; zero lengths hand the driver empty buffers. Fails with
  // STATUS_DEVICE_REMOVED once the device is gone, with STATUS_INVALID_DEVICE_STATE before Start added
  // it, and is scriptable as "IoCallDriver" (target: the device).
  std::shared_ptr<HidIoRequest> Send(ULONG io_control_code, const std::vector<UCHAR>& input,
                                     size_t output_length);
  HidIoResult Call(ULONG io_control_code, const std::vector<UCHAR>& input, size_t output_length);

  // Removes the device as Plug and Play does: its queues are purged (requests waiting in them, such as
  // parked reads, are cancelled), its cleanup runs, and the driver, left without a device, is unloaded.
  // The readers stop. Safe more than once.
  void RemoveDevice();

  // Null before Start added the device and after it was removed.
  WDFDEVICE Device() const;
  // What start-up learnt.
  std::vector<UCHAR> HidDescriptor() const;
  std::vector<UCHAR> ReportDescriptor() const;
  std::vector<UCHAR> Attributes() const;
  // Without its terminator; empty when the device refused it.
  std::u16string String(USHORT string_id) const;
  // Start-up's requests and the reads that ended, in the order they ended.
  std::vector<HidRequestRecord> Requests() const;
  // Read-report requests outstanding now.
  size_t PendingReads() const;
  // What completed reads brought (their output up to their information), oldest first: the reports of
  // the length the report descriptor gives their report ID, and those the class dropped for their length
  // (each logged on stderr).
  std::vector<std::vector<UCHAR>> Reports() const;
  std::vector<std::vector<UCHAR>> DroppedReports() const;

 private:
  HidIoResult start_up_call(ULONG io_control_code, const std::vector<UCHAR>& input, size_t output_length);
  void read_loop();
  void log_dropped_report(const std::vector<UCHAR>& report, const std::string& why) const;

  HidMinidriver minidriver_;
  HidClassDriverOptions options_;

  mutable std::mutex mutex_;
  WDFDEVICE device_ = nullptr;
  std::unique_ptr<kmdf::InternalIoTarget> target_;
  bool started_ = false;
  bool removed_ = false;
  bool driver_running_ = false;
  std::vector<UCHAR> hid_descriptor_;
  std::vector<UCHAR> report_descriptor_;
  std::vector<UCHAR> attributes_;
  std::vector<std::pair<USHORT, std::u16string>> strings_;
  std::vector<HidRequestRecord> requests_;
  std::vector<std::shared_ptr<HidIoRequest>> pending_reads_;
  std::vector<std::vector<UCHAR>> reports_;
  std::vector<std::vector<UCHAR>> dropped_reports_;
  winsim::hid::ReportDescriptorCheck parsed_;
  std::vector<std::thread> readers_;
};

}  // namespace winsim::umdf
