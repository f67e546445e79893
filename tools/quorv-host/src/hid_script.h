#pragma once

// The input reports `quorv-host hid` sends its device, on time.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace quorv::host {

struct HidInputEvent {
  std::uint64_t at_ms = 0;           // after the device was started
  std::vector<std::uint8_t> report;  // with the report ID byte first when the device numbers its reports
  friend bool operator==(const HidInputEvent&, const HidInputEvent&) = default;
};

// One report a line, in time order: "at 100ms 01 05 fb 00 00". Empty lines and lines starting with '#'
// are skipped; an error names the line by its number.
std::expected<std::vector<HidInputEvent>, Error> parse_hid_script(std::string_view text);

}  // namespace quorv::host
