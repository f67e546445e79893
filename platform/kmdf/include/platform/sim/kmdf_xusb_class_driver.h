#pragma once

// A scripted stand-in for Windows' class driver of wired XUSB gamepads, attached above one USB device
// (a pad's WDFDEVICE): it starts the device the way that driver does as far as the device's answers
// are concerned, keeps one interrupt-IN transfer pending on endpoints 0x81 and 0x83, collects what they
// bring, and sends the player-LED and rumble commands. Every request it sent is recorded with its
// result. Tests and the host tool use it; system code never includes this header.

#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/sim/kmdf_internal_io.h"
#include "platform/usb.h"

namespace winsim::kmdf {

// One request the class driver sent and what came back.
struct UsbRequestRecord {
  // In `function` for I/O controls that carry no URB.
  static constexpr USHORT kNoUrb = 0xFFFF;

  ULONG io_control_code = 0;
  USHORT function = kNoUrb;
  // The endpoint of the pipe a transfer or abort went to; 0 for the default pipe and requests without one.
  UCHAR endpoint = 0;
  NTSTATUS status = STATUS_PENDING;
  USBD_STATUS urb_status = USBD_STATUS_SUCCESS;
  // TransferBufferLength after completion, for requests that move data.
  ULONG transfer_length = 0;
  friend bool operator==(const UsbRequestRecord&, const UsbRequestRecord&) = default;
};

struct XusbClassDriverOptions {
  // Interrupt-IN transfers describe their buffer by an MDL alone (TransferBuffer null), as a client may.
  bool in_transfers_by_mdl = false;
};

class XusbClassDriver {
 public:
  using Message = std::vector<UCHAR>;
  // 00 14 and the 12 bytes of the gamepad state.
  using Report = std::array<UCHAR, 14>;

  static constexpr UCHAR kInputEndpoint = 0x81;
  static constexpr UCHAR kOutputEndpoint = 0x01;
  static constexpr UCHAR kSecondInputEndpoint = 0x83;
  // Messages the device sends on endpoint 0x81 before its first input report.
  static constexpr size_t kStartupMessages = 6;

  explicit XusbClassDriver(WDFDEVICE pad, XusbClassDriverOptions options = {});
  // Detaches.
  ~XusbClassDriver();
  XusbClassDriver(const XusbClassDriver&) = delete;
  XusbClassDriver& operator=(const XusbClassDriver&) = delete;

  // The device descriptor (18 bytes), the configuration descriptor (9 bytes, then its total length),
  // select-configuration with a record for every interface and its pipes, the port status, two 4-byte
  // vendor control reads; then one interrupt-IN transfer stays pending on 0x81 and on 0x83 (for the
  // pipes the configuration has). The first failure ends it and is returned; readers are then not
  // started. A second start is STATUS_INVALID_DEVICE_STATE.
  NTSTATUS Start();

  // Interrupt-OUT on endpoint 0x01: 01 03 (slot + 2), slot 0 to 3.
  NTSTATUS SetPlayerLed(UCHAR slot);
  // Interrupt-OUT on endpoint 0x01: 00 08 00 large small 00 00 00.
  NTSTATUS SetRumble(UCHAR large_motor, UCHAR small_motor);
  NTSTATUS AbortPipe(UCHAR endpoint);
  // Aborts the input pipes, cancels what is still pending and stops reading. Safe while the device is
  // being removed or is gone, and more than once.
  void Detach();

  // What start-up learnt.
  std::vector<UCHAR> DeviceDescriptor() const;
  std::vector<UCHAR> ConfigurationDescriptor() const;
  std::vector<std::array<UCHAR, 4>> VendorAnswers() const;
  ULONG PortStatus() const;
  // The handle select-configuration gave the endpoint's pipe; null when it gave none.
  USBD_PIPE_HANDLE PipeHandle(UCHAR endpoint) const;

  // Every message read from the endpoint, oldest first.
  std::vector<Message> Messages(UCHAR endpoint) const;
  // The next input report (a 00 14 message on 0x81 after the start-up messages) not taken yet, waiting
  // for it up to the timeout; other messages in between are passed over.
  std::optional<Report> NextReport(std::chrono::milliseconds timeout);
  // The endpoint's reader has a transfer outstanding.
  bool Reading(UCHAR endpoint) const;
  std::vector<UsbRequestRecord> Requests() const;
  // The class driver checks every completed URB: these are the ones whose URB status contradicts the
  // request's (a success with an error in the URB, or a failure, cancellation included, that left
  // USBD_STATUS_SUCCESS there), which no hub produces. Each is also reported on stderr.
  std::vector<UsbRequestRecord> InconsistentCompletions() const;

 private:
  struct Reader {
    UCHAR endpoint = 0;
    std::shared_ptr<InternalIoRequest> pending;
    std::thread thread;
  };

  NTSTATUS submit(URB& urb, UCHAR endpoint);
  NTSTATUS get_descriptor(UCHAR type, ULONG length, std::vector<UCHAR>& into);
  NTSTATUS select_configuration(std::vector<UCHAR>& descriptor);
  NTSTATUS vendor_read();
  NTSTATUS send_out(const std::vector<UCHAR>& bytes);
  void record(ULONG io_control_code, const URB* urb, UCHAR endpoint, NTSTATUS status);
  void read_loop(Reader& reader);

  InternalIoTarget target_;
  XusbClassDriverOptions options_;

  mutable std::mutex mutex_;
  std::condition_variable message_arrived_;
  std::vector<UCHAR> device_descriptor_;
  std::vector<UCHAR> configuration_descriptor_;
  std::vector<std::array<UCHAR, 4>> vendor_answers_;
  ULONG port_status_ = 0;
  std::map<UCHAR, USBD_PIPE_HANDLE> pipes_;
  std::map<UCHAR, std::vector<Message>> messages_;
  size_t next_report_ = kStartupMessages;
  std::vector<UsbRequestRecord> requests_;
  std::vector<UsbRequestRecord> inconsistent_;
  bool started_ = false;
  bool detaching_ = false;
  std::vector<std::unique_ptr<Reader>> readers_;
};

// One class driver per pad for the whole process, for Plug and Play to bind: Attach when the pad has
// started (a second Attach for the same pad is STATUS_OBJECT_NAME_COLLISION; a failed start leaves
// nothing attached and returns its status), Detach when it is being removed. The host tool and tests
// find a pad's driver with XusbClassDriverOf (null when none is attached).
NTSTATUS AttachXusbClassDriver(WDFDEVICE pad, XusbClassDriverOptions options = {});
void DetachXusbClassDriver(WDFDEVICE pad);
std::shared_ptr<XusbClassDriver> XusbClassDriverOf(WDFDEVICE pad);

}  // namespace winsim::kmdf
