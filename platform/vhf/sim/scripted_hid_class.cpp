// Windows' HID class as the stand-in world scripts it. stderr is the stand-in's event log; each line is
// written with one call so that lines of several threads never mix.

#include "scripted_hid_class.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/vhf_control.h"

namespace winsim::vhf::detail {
namespace {

// A get buffer starts with this filler, so that a log shows which bytes the source's answer left alone
// and which it filled with zeros.
constexpr UCHAR kUnanswered = 0xEE;

std::string hex(const UCHAR* bytes, size_t length) {
  std::string text;
  char digits[4];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(digits, sizeof(digits), i == 0 ? "%02x" : " %02x", bytes[i]);
    text += digits;
  }
  return text;
}

std::string hex(const std::vector<UCHAR>& bytes) {
  return hex(bytes.data(), bytes.size());
}

OperationType type_of(WorldHidOperationType type) {
  switch (type) {
    case WorldHidOperationType::GetFeature:
      return OperationType::GetFeature;
    case WorldHidOperationType::SetFeature:
      return OperationType::SetFeature;
    case WorldHidOperationType::WriteReport:
      return OperationType::WriteReport;
    case WorldHidOperationType::GetInputReport:
      break;
  }
  return OperationType::GetInputReport;
}

const char* name_of(WorldHidOperationType type) {
  switch (type) {
    case WorldHidOperationType::GetFeature:
      return "get feature";
    case WorldHidOperationType::SetFeature:
      return "set feature";
    case WorldHidOperationType::WriteReport:
      return "output report";
    case WorldHidOperationType::GetInputReport:
      break;
  }
  return "get input report";
}

bool is_get(WorldHidOperationType type) {
  return type == WorldHidOperationType::GetFeature || type == WorldHidOperationType::GetInputReport;
}

}  // namespace

void RunScriptedHidClass(HidDevice& device, const WorldVhfHidClass& script) {
  for (const WorldHidOperation& step : script.operations) {
    if (device.Deleted()) return;
    const bool get = is_get(step.type);
    std::vector<UCHAR> buffer = get ? std::vector<UCHAR>(step.length, kUnanswered) : step.bytes;
    const auto operation = device.Send(type_of(step.type), step.report_id, std::move(buffer));
    // Deleting the device completes whatever the source left outstanding, so this ends.
    std::optional<NTSTATUS> status;
    while (!status) status = operation->Wait(std::chrono::seconds(1));
    std::string line =
        "winsim: HID class: " + std::string(name_of(step.type)) + " " + std::to_string(step.report_id);
    if (get) {
      line += " of " + std::to_string(step.length) + " bytes";
    } else {
      line += " [" + hex(step.bytes) + "]";
    }
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(*status));
    line += std::string(": status ") + code;
    if (get && NT_SUCCESS(*status)) line += ", got [" + hex(operation->Buffer()) + "]";
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void LogInputReport(UCHAR report_id, const UCHAR* bytes, ULONG length) {
  std::fprintf(stderr, "winsim: HID class: input report %u [%s]\n", report_id, hex(bytes, length).c_str());
}

void LogDroppedInputReport(UCHAR report_id, const UCHAR* bytes, ULONG length, const std::string& why) {
  std::fprintf(stderr, "winsim: HID class: input report %u [%s] dropped: %s\n", report_id,
               hex(bytes, length).c_str(), why.c_str());
}

void LogRefusedDevice(USHORT vendor_id, USHORT product_id, NTSTATUS status, const std::string& why) {
  std::fprintf(stderr,
               "winsim: HID class: device %04x:%04x failed to start: its report descriptor is refused with "
               "status 0x%08X: %s\n",
               vendor_id, product_id, static_cast<unsigned>(status), why.c_str());
}

}  // namespace winsim::vhf::detail
