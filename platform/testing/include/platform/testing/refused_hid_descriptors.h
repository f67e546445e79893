#pragma once

// Report descriptors that Windows' HID parser refuses, each with the status the HID class fails the
// device's start with and the reason its log gives; and input reports of the wrong length for a device
// with numbered reports. The stand-in's HID classes (above VHF devices, above UMDF HID minidrivers) are
// tested against the same table.

#include <cstdint>
#include <string>
#include <vector>

namespace platform_testing {

struct RefusedHidDescriptor {
  std::string name;
  std::vector<std::uint8_t> descriptor;
  std::int32_t status;
  std::string reason;  // part of the HID class's log line
};

inline const std::vector<RefusedHidDescriptor> kRefusedHidDescriptors = {
    {"EndCollectionWithoutCollection",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0, 0xC0},
     static_cast<std::int32_t>(0xC00000B9),
     "the item at offset 13 is an End Collection that closes no collection"},
    {"CollectionLeftOpen",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0},
     static_cast<std::int32_t>(0xC00000B9),
     "the item at offset 4 opens a collection that the descriptor never closes"},
    {"NoCollection",
     {0x75, 0x08, 0x95, 0x02, 0x81, 0x02},
     static_cast<std::int32_t>(0x80000022),
     "the descriptor has no top-level application collection"},
    {"OnlyAPhysicalTopLevelCollection",
     {0x05, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0},
     static_cast<std::int32_t>(0x80000022),
     "the descriptor has no top-level application collection"},
    {"ReportIdZero",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0},
     static_cast<std::int32_t>(0xC0110003),
     "the item at offset 6 is Report ID 0; report IDs are 1 to 255"},
    {"ReportIdAbove255",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x86, 0x00, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0},
     static_cast<std::int32_t>(0xC00000B9),
     "the item at offset 6 is Report ID 256; report IDs are 1 to 255"},
    {"DataBeforeTheFirstReportId",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x85, 0x01, 0x81, 0x02, 0xC0},
     static_cast<std::int32_t>(0xC00000B9),
     "the item at offset 10 declares report data before the first Report ID"},
    {"ItemRunsPastTheEnd",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0, 0x26, 0xFF},
     static_cast<std::int32_t>(0xC0000023),
     "the item at offset 13 runs past the end"},
};

// A device with numbered reports: input report 1 of 2 bytes and 2 of 3 bytes, each with its ID byte.
inline const std::vector<std::uint8_t> kNumberedHidDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,        // vendor page, application collection
    0x75, 0x08, 0x85, 0x01, 0x95, 0x01, 0x81, 0x02,  // report 1: 1 byte of input
    0x85, 0x02, 0x95, 0x02, 0x81, 0x02, 0xC0};       // report 2: 2 bytes of input

struct WrongInputReport {
  std::string name;
  std::vector<std::uint8_t> report;
  std::string reason;  // part of the HID class's log line
};

// For kNumberedHidDescriptor.
inline const std::vector<WrongInputReport> kWrongInputReports = {
    {"OneByteShort", {0x02, 0x10}, "the descriptor declares 3 bytes for input report 2"},
    {"OneByteLong", {0x01, 0x10, 0x20}, "the descriptor declares 2 bytes for input report 1"},
    {"WithoutItsIdByte", {0x10}, "the descriptor declares no input report 16"},
    {"UndeclaredReportId", {0x03, 0x10}, "the descriptor declares no input report 3"},
};

}  // namespace platform_testing
