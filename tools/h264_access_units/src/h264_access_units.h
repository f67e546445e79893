#pragma once

// Where one access unit of an H.264 Annex B byte stream ends and the next begins, found from the NAL unit
// headers alone (no parameter set is parsed), so that a stored stream can be sent one access unit at a
// time, as an encoder hands them out.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorv::tools {

struct AccessUnitBounds {
  std::size_t offset = 0;  // of its first start code
  std::size_t size = 0;    // up to the next access unit's first start code, or the end of the stream
  bool keyframe = false;   // it holds a slice of an IDR picture

  friend bool operator==(const AccessUnitBounds&, const AccessUnitBounds&) = default;
};

// The access units of the stream in order. A new one begins at an access unit delimiter, a sequence or
// picture parameter set, an SEI message or a NAL unit of types 14 to 18 that follows a slice, and at a
// slice that follows a slice and starts its picture (first_mb_in_slice 0). The zero bytes in front of a
// start code go with the unit that the start code opens. Bytes before the first start code belong to
// no access unit; a stream without a start code has none.
std::vector<AccessUnitBounds> split_access_units(std::span<const std::uint8_t> stream);

}  // namespace quorv::tools
