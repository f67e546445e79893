#pragma once

// The stand-in's "system side" of the Virtual HID Framework: a scripted HID class above every virtual HID
// device a source driver created. When VhfStart has the device started it parses the device's report
// descriptor as Windows' HID parser does (platform/sim/hid_report_descriptor.h): a descriptor the parser
// refuses fails the device's start, which VhfStart does not report (Windows starts the device after the
// call returns), and the class then reads nothing and sends nothing. A started device's HID collection
// is listed as an interface of the HID class (kHidInterfaceClass) while it lasts. The class records the
// input reports the source submits, drops those whose length is not the one the descriptor gives their
// report ID, sends get/set feature, get-input-report and output-report operations for a test
// or tool and lets it wait for their completion, and tells a source that registered
// EvtVhfReadyForNextReadReport when it may submit the next report: once at VhfStart and again after
// each report it took, as the HID class keeps a read pending. System code never includes this header.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/vhf.h"

namespace winsim::vhf {

// GUID_DEVINTERFACE_HID, {4D1E55B2-F16F-11CF-88CB-001111000030}: the interface class of HID collections.
inline constexpr GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

enum class OperationType { GetFeature, SetFeature, WriteReport, GetInputReport };

struct InputReport {
  UCHAR report_id = 0;
  std::vector<UCHAR> bytes;
  friend bool operator==(const InputReport&, const InputReport&) = default;
};

// One operation the HID class sent, until the source completes it.
class Operation {
 public:
  virtual ~Operation() = default;
  // The status the source completed it with, waiting up to the timeout; nullopt while it is outstanding.
  virtual std::optional<NTSTATUS> Wait(std::chrono::milliseconds timeout) = 0;
  // The transfer buffer as it is now: for get operations the answer once completed.
  virtual std::vector<UCHAR> Buffer() const = 0;
};

// The HID class's view of one virtual HID device. Stays readable after the device is deleted.
class HidDevice {
 public:
  virtual ~HidDevice() = default;

  virtual VHFHANDLE Handle() const = 0;
  // The configuration VhfCreate was given; the descriptor pointer names the stand-in's own copy and the
  // callbacks are those of the source.
  virtual VHF_CONFIG Config() const = 0;
  virtual std::vector<UCHAR> ReportDescriptor() const = 0;
  // VhfStart succeeded.
  virtual bool Started() const = 0;
  virtual bool Deleted() const = 0;
  // How the HID class's start of the device ended: STATUS_PENDING before VhfStart, STATUS_SUCCESS, or the
  // status the HID parser refused the report descriptor with (logged on stderr with the reason).
  virtual NTSTATUS ClassStartStatus() const = 0;

  // The input reports the HID class read, and those it dropped for their length (each logged on stderr).
  virtual std::vector<InputReport> InputReports() const = 0;
  virtual std::vector<InputReport> DroppedInputReports() const = 0;
  // False when fewer than `count` reports arrived within the timeout.
  virtual bool WaitForInputReports(size_t count, std::chrono::milliseconds timeout) const = 0;
  // How often the source was told it may submit a report.
  virtual size_t ReadyNotifications() const = 0;

  // Sends an operation on the calling thread: `buffer` is the report to set or write, or for get
  // operations a buffer of the length asked for. Completes at once with STATUS_INVALID_DEVICE_STATE
  // before VhfStart, after VhfDelete or when the HID class did not start the device, with
  // STATUS_NOT_SUPPORTED when the source registered no callback for the type.
  virtual std::shared_ptr<Operation> Send(OperationType type, UCHAR report_id, std::vector<UCHAR> buffer) = 0;
  // Tells the source once more that it may submit a report; false when it registered no such callback or
  // the device is not started (also by the HID class) or is deleted.
  virtual bool SignalReadyForNextReadReport() = 0;
};

// Devices created and not deleted, oldest first.
std::vector<std::shared_ptr<HidDevice>> Devices();
// The newest device created after `known` devices were, waiting up to the timeout; null if none came.
std::shared_ptr<HidDevice> WaitForDevice(size_t known, std::chrono::milliseconds timeout);
// The device behind a handle VhfCreate returned, also when deleted; null for any other value.
std::shared_ptr<HidDevice> DeviceOf(VHFHANDLE handle);
// How many devices VhfCreate has created in this process.
size_t CreatedDevices();

}  // namespace winsim::vhf
