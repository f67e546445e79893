// The H.264 access-unit cut as the host's camera side applies it to a file it is given: any bytes may be
// in the file. The cut must cover the stream from its first start code to its end, in order, with no
// unit empty or overlapping the next.

#include <cstddef>
#include <cstdint>
#include <span>

#include "h264_access_units.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  const auto units = quorv::tools::split_access_units(stream);
  std::size_t end = units.empty() ? size : units.front().offset;
  for (const auto& unit : units) {
    if (unit.offset != end || unit.size == 0) __builtin_trap();
    end = unit.offset + unit.size;
  }
  if (end != size) __builtin_trap();
  return 0;
}
