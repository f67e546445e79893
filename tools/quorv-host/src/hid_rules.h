#pragma once

// How `quorv-host hid` answers the HID operations Windows sends its device.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace quorv::host {

// The operation types of the control device's get-operation answers (QUORV_HID_OPERATION_*).
enum class HidOperationType : std::uint32_t {
  GetFeature = 1,
  SetFeature = 2,
  WriteReport = 4,
  GetInputReport = 8,
};

// "get-feature", "set-feature", "write", "get-input": the names the command line and the rules use.
const char* hid_operation_name(HidOperationType type);

// Get operations are answered with data, the others with a status alone.
inline bool hid_operation_gets(HidOperationType type) {
  return type == HidOperationType::GetFeature || type == HidOperationType::GetInputReport;
}

struct HidAnswer {
  std::int32_t status = 0;          // NTSTATUS
  std::vector<std::uint8_t> bytes;  // get operations only
  friend bool operator==(const HidAnswer&, const HidAnswer&) = default;
};

struct HidRule {
  HidOperationType type = HidOperationType::GetFeature;
  std::uint8_t report_id = 0;
  HidAnswer answer;
  friend bool operator==(const HidRule&, const HidRule&) = default;
};

// One rule a line: TYPE REPORT_ID STATUS [BYTES], where STATUS is "ok" or an NTSTATUS ("0xC00000BB") and
// only get-feature and get-input rules carry bytes:
//   get-feature 3 ok 03 0a 00
//   write 2 0xC00000BB
// A type and report ID have one rule at most. Empty lines and '#' lines are skipped; an error names the
// line.
std::expected<std::vector<HidRule>, Error> parse_hid_rules(std::string_view text);

// The rule's answer, or without one success with `asked` zero bytes for a get operation.
HidAnswer answer_for(const std::vector<HidRule>& rules, HidOperationType type, std::uint8_t report_id,
                     std::uint32_t asked);

}  // namespace quorv::host
