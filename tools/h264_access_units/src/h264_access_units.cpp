#include "h264_access_units.h"

#include <optional>

namespace quorv::tools {
namespace {

constexpr std::uint8_t kNonIdrSlice = 1;
constexpr std::uint8_t kIdrSlice = 5;
constexpr std::uint8_t kSei = 6;
constexpr std::uint8_t kSequenceParameterSet = 7;
constexpr std::uint8_t kPictureParameterSet = 8;
constexpr std::uint8_t kAccessUnitDelimiter = 9;
constexpr std::uint8_t kFirstReservedBeforeSlices = 14;
constexpr std::uint8_t kLastReservedBeforeSlices = 18;

struct NalUnit {
  std::size_t begin = 0;    // its start code, with the zero bytes in front of it
  std::size_t payload = 0;  // the NAL unit header byte
};

// The next "00 00 01" at or after `from`: the position of its first byte.
std::optional<std::size_t> find_start_code(std::span<const std::uint8_t> stream, std::size_t from) {
  for (std::size_t at = from; at + 3 <= stream.size(); ++at) {
    if (stream[at + 2] > 1) {
      at += 2;  // no start code can cover this byte
      continue;
    }
    if (stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1) return at;
  }
  return std::nullopt;
}

std::vector<NalUnit> find_nal_units(std::span<const std::uint8_t> stream) {
  std::vector<NalUnit> units;
  std::size_t search_from = 0;
  while (auto code = find_start_code(stream, search_from)) {
    std::size_t begin = *code;
    const std::size_t floor = units.empty() ? 0 : units.back().payload;
    while (begin > floor && stream[begin - 1] == 0) --begin;
    units.push_back({begin, *code + 3});
    search_from = *code + 3;
  }
  return units;
}

bool is_slice(std::uint8_t type) {
  return type == kNonIdrSlice || type == kIdrSlice;
}

// Whether a NAL unit of this type, coming after a slice, opens the next access unit.
bool opens_access_unit(std::span<const std::uint8_t> stream, const NalUnit& unit) {
  if (unit.payload >= stream.size()) return false;
  const std::uint8_t type = stream[unit.payload] & 0x1F;
  if (type == kAccessUnitDelimiter || type == kSequenceParameterSet || type == kPictureParameterSet ||
      type == kSei || (type >= kFirstReservedBeforeSlices && type <= kLastReservedBeforeSlices)) {
    return true;
  }
  // first_mb_in_slice is the slice header's first field, ue(v): its value is 0 exactly when its first
  // bit is 1. Emulation prevention never touches the byte after the NAL unit header's.
  return is_slice(type) && unit.payload + 1 < stream.size() && (stream[unit.payload + 1] & 0x80) != 0;
}

}  // namespace

std::vector<AccessUnitBounds> split_access_units(std::span<const std::uint8_t> stream) {
  std::vector<AccessUnitBounds> access_units;
  bool slice_seen = false;
  for (const NalUnit& unit : find_nal_units(stream)) {
    const std::uint8_t type = unit.payload < stream.size() ? stream[unit.payload] & 0x1F : 0;
    if (access_units.empty() || (slice_seen && opens_access_unit(stream, unit))) {
      if (!access_units.empty()) access_units.back().size = unit.begin - access_units.back().offset;
      access_units.push_back({unit.begin, 0, false});
      slice_seen = false;
    }
    if (is_slice(type)) slice_seen = true;
    if (type == kIdrSlice) access_units.back().keyframe = true;
  }
  if (!access_units.empty()) access_units.back().size = stream.size() - access_units.back().offset;
  return access_units;
}

}  // namespace quorv::tools
