#pragma once

// What Windows' HID parser makes of a report descriptor when the HID class starts a device, as the
// stand-in's HID classes (above VHF devices and above UMDF HID minidrivers) use it: the descriptor is
// refused with the parser's status when an item runs past its end, a collection is closed that was never
// opened or left open, no top-level application collection exists, or reports are numbered with an ID
// outside 1 to 255 (or data comes before the first ID). An accepted descriptor gives each input report's
// length, which the class holds every report it reads to. System code never includes this header.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace winsim::hid {

// The parser's statuses (NTSTATUS values).
inline constexpr std::int32_t kStatusSuccess = 0;
// No top-level collection.
inline constexpr std::int32_t kStatusNoDataDetected = static_cast<std::int32_t>(0x80000022);
// The descriptor breaks a rule of the format.
inline constexpr std::int32_t kStatusCouldNotInterpret = static_cast<std::int32_t>(0xC00000B9);
// The descriptor ends inside an item.
inline constexpr std::int32_t kStatusBufferTooSmall = static_cast<std::int32_t>(0xC0000023);
// A report ID of 0.
inline constexpr std::int32_t kHidpStatusInvalidReportType = static_cast<std::int32_t>(0xC0110003);

struct ReportDescriptorCheck {
  std::int32_t status = kStatusSuccess;
  // Why the descriptor was refused, naming the item's offset; empty when it was accepted.
  std::string refusal;
  // Reports start with their ID byte.
  bool numbered = false;
  // The length in bytes of each input report by report ID (0 when reports are not numbered), counting
  // the ID byte of numbered reports.
  std::map<std::uint8_t, std::size_t> input_lengths;

  bool accepted() const { return status == kStatusSuccess; }
  // Why the class drops this input report, or nullopt when it has the length its ID declares.
  std::optional<std::string> InputReportFault(const std::uint8_t* report, std::size_t length) const;
};

ReportDescriptorCheck CheckReportDescriptor(const std::uint8_t* descriptor, std::size_t length);

}  // namespace winsim::hid
