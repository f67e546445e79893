// The mouse driver as the HID class driver reaches it: I/O controls with any code, input bytes and output
// length, and read-report requests parked and cancelled. The driver must answer each without reading or
// writing outside the buffers (ASan), never report more bytes than the output holds, and leave a parked
// read to its cancellation.

#include <fuzzer/FuzzedDataProvider.h>
#include <platform/sim/umdf_hid_class_driver.h>
#include <platform/umdf.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver.h"

namespace {

constexpr std::size_t kLongestBuffer = 64;

winsim::umdf::HidClassDriver& ClassDriver() {
  // Started once and never removed: every input talks to the same device, as the system's class driver does.
  static auto* class_driver = [] {
    auto* started = new winsim::umdf::HidClassDriver({u"QuorvMouse", DriverEntry, {}, {u"ROOT\\QuorvMouse"}},
                                                     {.pending_reads = 0});
    if (started->Start() != STATUS_SUCCESS) __builtin_trap();
    return started;
  }();
  return *class_driver;
}

ULONG ControlCode(FuzzedDataProvider& input) {
  static constexpr ULONG kCodes[] = {IOCTL_HID_GET_DEVICE_DESCRIPTOR,
                                     IOCTL_HID_GET_REPORT_DESCRIPTOR,
                                     IOCTL_HID_READ_REPORT,
                                     IOCTL_HID_GET_STRING,
                                     IOCTL_HID_GET_DEVICE_ATTRIBUTES,
                                     IOCTL_UMDF_HID_GET_INPUT_REPORT,
                                     IOCTL_HID_ACTIVATE_DEVICE,
                                     IOCTL_HID_DEACTIVATE_DEVICE,
                                     IOCTL_HID_SEND_IDLE_NOTIFICATION_REQUEST};
  constexpr std::size_t kKnown = sizeof(kCodes) / sizeof(kCodes[0]);
  const auto choice = input.ConsumeIntegralInRange<std::size_t>(0, kKnown);
  return choice < kKnown ? kCodes[choice] : input.ConsumeIntegral<ULONG>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& class_driver = ClassDriver();
  FuzzedDataProvider input(data, size);
  while (input.remaining_bytes() > 0) {
    const ULONG code = ControlCode(input);
    const std::vector<UCHAR> in =
        input.ConsumeBytes<UCHAR>(input.ConsumeIntegralInRange<std::size_t>(0, kLongestBuffer));
    const auto output_length = input.ConsumeIntegralInRange<std::size_t>(0, kLongestBuffer);
    const auto sent = class_driver.Send(code, in, output_length);
    if (code == IOCTL_HID_READ_REPORT) {
      // Parked until cancelled; only a failed forward would have completed it.
      if (sent->Completed() || !sent->Cancel() || sent->Wait().status != STATUS_CANCELLED) __builtin_trap();
      continue;
    }
    const auto result = sent->Wait();
    if (result.status == STATUS_PENDING || result.information > output_length) __builtin_trap();
  }
  return 0;
}
