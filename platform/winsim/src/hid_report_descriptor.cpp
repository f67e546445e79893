// Windows' HID parser as far as the HID class's start of a device and its reads depend on it: the
// structure of the items, collections and report IDs, and each input report's length.

#include "platform/sim/hid_report_descriptor.h"

#include <vector>

namespace winsim::hid {
namespace {

// These are type and tag values as they sit in a short item's prefix byte: bits 0 and 1 give the
// data size, bits 2 and 3 the type, and bits 4 to 7 the tag. For example, 0x85 is a one-byte
// Global item with tag 8, a Report ID.
constexpr std::uint8_t kTypeMain = 0;
constexpr std::uint8_t kTypeGlobal = 1;
constexpr std::uint8_t kMainInput = 0x8;
constexpr std::uint8_t kMainOutput = 0x9;
constexpr std::uint8_t kMainCollection = 0xA;
constexpr std::uint8_t kMainFeature = 0xB;
constexpr std::uint8_t kMainEndCollection = 0xC;
constexpr std::uint8_t kGlobalReportSize = 0x7;
constexpr std::uint8_t kGlobalReportId = 0x8;
constexpr std::uint8_t kGlobalReportCount = 0x9;
constexpr std::uint8_t kGlobalPush = 0xA;
constexpr std::uint8_t kGlobalPop = 0xB;
constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr std::uint32_t kApplicationCollection = 0x01;

// The global items that shape reports; Push and Pop save and restore them together.
struct GlobalState {
  // This stays zero until the first Report ID item, so a descriptor that never numbers its reports
  // files all of them under ID 0.
  std::uint32_t report_id = 0;
  std::uint32_t report_size = 0;
  std::uint32_t report_count = 0;
};

// Builds a failed check whose text names the item's byte offset, so the message points at the item
// that broke the descriptor.
ReportDescriptorCheck refused(std::int32_t status, std::size_t offset, const std::string& why) {
  ReportDescriptorCheck check;
  check.status = status;
  check.refusal = "the item at offset " + std::to_string(offset) + " " + why;
  return check;
}

}  // namespace

// Walks the items once, front to back, keeping the global state, the open collections and a bit
// total per input report ID. It refuses at the first structural error and otherwise turns the bit
// totals into byte lengths.
ReportDescriptorCheck CheckReportDescriptor(const std::uint8_t* descriptor, std::size_t length) {
  GlobalState state;
  std::vector<GlobalState> pushed;
  std::vector<std::size_t> open_collections;  // offsets of the collections not closed yet
  std::size_t application_collections = 0;
  bool numbered = false;
  // This is set by the first Input, Output or Feature item seen before any Report ID. A Report ID
  // that comes later refuses the whole descriptor, and the refusal is reported at that data item's
  // offset.
  bool data_before_first_id = false;
  std::size_t first_data_offset = 0;
  // Holds the bits summed per report ID over all Input items; Output and Feature items add nothing
  // here.
  std::map<std::uint8_t, std::uint64_t> input_bits;

  std::size_t offset = 0;
  while (offset < length) {
    const std::uint8_t prefix = descriptor[offset];
    if (prefix == kLongItemPrefix) {
      // Long items carry no meaning the parser uses; only their size matters.
      if (length - offset < 3) return refused(kStatusBufferTooSmall, offset, "ends inside its header");
      // A long item is the prefix, a data-size byte and a tag byte, then that many data bytes. A
      // size byte of 2 makes the item 5 bytes long.
      const std::size_t size = descriptor[offset + 1];
      if (length - offset - 3 < size) return refused(kStatusBufferTooSmall, offset, "runs past the end");
      offset += 3 + size;
      continue;
    }
    // Size code 3 means four data bytes, not three; codes 0 to 2 are the byte count itself.
    const std::size_t size = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
    // offset is below length here, so the subtraction cannot wrap.
    if (length - offset - 1 < size) return refused(kStatusBufferTooSmall, offset, "runs past the end");
    std::uint32_t value = 0;
    // Data bytes are little-endian: bytes 0x34 0x12 give 0x1234.
    for (std::size_t i = 0; i < size; ++i)
      value |= static_cast<std::uint32_t>(descriptor[offset + 1 + i]) << (8 * i);
    const std::uint8_t type = (prefix >> 2) & 0x3;
    const std::uint8_t tag = prefix >> 4;

    if (type == kTypeGlobal) {
      switch (tag) {
        case kGlobalReportSize:
          state.report_size = value;
          break;
        case kGlobalReportCount:
          state.report_count = value;
          break;
        case kGlobalReportId:
          // ID 0 and IDs above 255 are both refused, but with different statuses.
          if (value == 0) {
            return refused(kHidpStatusInvalidReportType, offset, "is Report ID 0; report IDs are 1 to 255");
          }
          if (value > 255) {
            return refused(kStatusCouldNotInterpret, offset,
                           "is Report ID " + std::to_string(value) + "; report IDs are 1 to 255");
          }
          if (data_before_first_id) {
            return refused(kStatusCouldNotInterpret, first_data_offset,
                           "declares report data before the first Report ID of a descriptor that numbers its "
                           "reports");
          }
          numbered = true;
          state.report_id = value;
          break;
        case kGlobalPush:
          // Push copies the whole state, Report ID included, and Pop restores it, so an ID set
          // between them does not outlive the Pop.
          pushed.push_back(state);
          break;
        case kGlobalPop:
          if (pushed.empty()) return refused(kStatusCouldNotInterpret, offset, "is a Pop without a Push");
          state = pushed.back();
          pushed.pop_back();
          break;
        default:
          break;
      }
    } else if (type == kTypeMain) {
      switch (tag) {
        case kMainCollection:
          // Only collections opened at nesting depth zero count as top-level application
          // collections; a nested application collection does not.
          if (open_collections.empty() && value == kApplicationCollection) ++application_collections;
          open_collections.push_back(offset);
          break;
        case kMainEndCollection:
          if (open_collections.empty()) {
            return refused(kStatusCouldNotInterpret, offset,
                           "is an End Collection that closes no collection");
          }
          open_collections.pop_back();
          break;
        case kMainInput:
        case kMainOutput:
        case kMainFeature:
          if (!numbered && !data_before_first_id) {
            data_before_first_id = true;
            first_data_offset = offset;
          }
          if (tag == kMainInput) {
            // An Input item with Report Size 8 and Report Count 4 adds 32 bits to the current ID's
            // total. Several Input items under one ID add up.
            input_bits[static_cast<std::uint8_t>(state.report_id)] +=
                static_cast<std::uint64_t>(state.report_size) * state.report_count;
          }
          break;
        default:
          break;
      }
    }
    offset += 1 + size;
  }

  // An unclosed collection is reported at the innermost one still open, which is the last one
  // pushed.
  if (!open_collections.empty()) {
    return refused(kStatusCouldNotInterpret, open_collections.back(),
                   "opens a collection that the descriptor never closes");
  }
  if (application_collections == 0) {
    ReportDescriptorCheck check;
    check.status = kStatusNoDataDetected;
    check.refusal = "the descriptor has no top-level application collection";
    return check;
  }
  ReportDescriptorCheck check;
  check.numbered = numbered;
  for (const auto& [report_id, bits] : input_bits) {
    if (bits == 0) continue;
    // Bits round up to whole bytes, and a numbered descriptor adds one byte for the ID itself: 33
    // bits give 5 bytes, or 6 when numbered. IDs whose Input items total zero bits get no entry.
    check.input_lengths[report_id] = static_cast<std::size_t>((bits + 7) / 8) + (numbered ? 1 : 0);
  }
  return check;
}

std::optional<std::string> ReportDescriptorCheck::InputReportFault(const std::uint8_t* report,
                                                                   std::size_t length) const {
  // With numbered reports the first byte is the ID, and the declared length counts that byte.
  // Unnumbered reports look up ID 0, and an empty numbered report also looks up ID 0.
  const std::uint8_t report_id = numbered && length > 0 ? report[0] : 0;
  const auto declared = input_lengths.find(report_id);
  if (declared == input_lengths.end()) {
    return numbered ? "the descriptor declares no input report " + std::to_string(report_id)
                    : std::string("the descriptor declares no input report");
  }
  // The length must match exactly; a report that is longer or shorter is a fault.
  if (length != declared->second) {
    return "the descriptor declares " + std::to_string(declared->second) + " bytes for input report " +
           std::to_string(report_id);
  }
  return std::nullopt;
}

}  // namespace winsim::hid
