#include "wgc_ipc/wire_format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quorv::wgc_ipc {
namespace {

// Values per packed byte and the exclusive upper bound of one value, per packing number.
struct Packing {
  std::size_t per_byte;
  unsigned radix;
};
constexpr std::array<Packing, 6> kPackings = {{{1, 256}, {2, 16}, {3, 6}, {4, 4}, {5, 3}, {8, 2}}};

// The densest packing whose values can hold the bound b.
unsigned packing_for(unsigned b) {
  if (b <= 1) return 5;
  if (b == 2) return 4;
  if (b == 3) return 3;
  if (b <= 5) return 2;
  if (b <= 15) return 1;
  return 0;
}

// Packings 1, 3 and 5 are bit fields; 2 and 4 are base-6 and base-3 digits, first value lowest.
void pack(std::span<const std::uint8_t> bytes, unsigned packing, std::uint8_t offset,
          std::vector<std::uint8_t>& out) {
  const Packing& shape = kPackings[packing];
  for (std::size_t start = 0; start < bytes.size(); start += shape.per_byte) {
    const std::size_t end = std::min(bytes.size(), start + shape.per_byte);
    unsigned value = 0;
    unsigned weight = 1;
    for (std::size_t k = start; k < end; ++k) {
      value += static_cast<unsigned>(bytes[k] - offset) * weight;
      weight *= shape.radix;
    }
    out.push_back(static_cast<std::uint8_t>(value));
  }
}

// The width headers of the two integer forms, narrowest first. Each form has its own header values.
constexpr IntegerWidth kU64Widths[] = {{0x06, 1}, {0x04, 2}, {0x02, 4}, {0x00, 8}};
constexpr IntegerWidth kU32Widths[] = {{0x04, 1}, {0x02, 2}, {0x00, 4}};

}  // namespace

std::size_t byte_string_size_bound(std::size_t length) {
  return 10 + 2 + length;
}

void WireWriter::little_endian(std::uint64_t value, std::size_t bytes) {
  for (std::size_t k = 0; k < bytes; ++k) out_.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// Writes the header of the narrowest width that holds the value, then the value in that width.
void WireWriter::integer(std::uint64_t value, std::span<const IntegerWidth> widths) {
  for (const IntegerWidth& width : widths) {
    if (width.bytes == 8 || value >> (8 * width.bytes) == 0) {
      out_.push_back(width.header);
      little_endian(value, width.bytes);
      return;
    }
  }
}

void WireWriter::u64(std::uint64_t value) {
  integer(value, kU64Widths);
}

void WireWriter::u32(std::uint32_t value) {
  integer(value, kU32Widths);
}

void WireWriter::length(std::uint64_t value) {
  if (value < 0xFF) {
    out_.push_back(static_cast<std::uint8_t>(value));
  } else {
    out_.push_back(0xFF);
    u64(value);
  }
}

void WireWriter::byte_string(std::span<const std::uint8_t> bytes) {
  length(bytes.size());
  if (bytes.size() <= 2) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return;
  }
  // Scan for the extremes, but stop once the range reaches 16: from there neither form can pack, which
  // for compressed video happens within the first few bytes and keeps the cost at one copy.
  std::uint8_t low = bytes[0];
  std::uint8_t high = bytes[0];
  for (std::uint8_t b : bytes) {
    low = std::min(low, b);
    high = std::max(high, b);
    if (high - low >= 16) break;
  }
  const unsigned plain = packing_for(high);
  const unsigned offset = packing_for(static_cast<unsigned>(high - low));
  if (bytes.size() >= 6 && offset > plain) {
    out_.push_back(static_cast<std::uint8_t>(2 * offset - 1));
    out_.push_back(low);
    pack(bytes, offset, low, out_);
  } else if (plain == 0) {
    out_.push_back(0x00);
    // A range insert copies straight into the reserved space; resizing first would zero it needlessly.
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  } else {
    out_.push_back(static_cast<std::uint8_t>(2 * plain));
    pack(bytes, plain, 0, out_);
  }
}

std::optional<std::uint8_t> WireReader::byte() {
  if (position_ >= in_.size()) return std::nullopt;
  return in_[position_++];
}

std::optional<bool> WireReader::flag() {
  auto value = byte();
  if (!value || *value > 1) return std::nullopt;
  return *value == 1;
}

std::optional<std::uint64_t> WireReader::little_endian(std::size_t bytes) {
  if (in_.size() - position_ < bytes) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t k = 0; k < bytes; ++k) value |= static_cast<std::uint64_t>(in_[position_ + k]) << (8 * k);
  position_ += bytes;
  return value;
}

std::optional<std::uint64_t> WireReader::integer(std::span<const IntegerWidth> widths) {
  auto header = byte();
  if (!header) return std::nullopt;
  for (const IntegerWidth& width : widths) {
    if (width.header == *header) return little_endian(width.bytes);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> WireReader::u64() {
  return integer(kU64Widths);
}

std::optional<std::uint32_t> WireReader::u32() {
  auto value = integer(kU32Widths);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint64_t> WireReader::length() {
  auto first = byte();
  if (!first) return std::nullopt;
  if (*first < 0xFF) return *first;
  return u64();
}

std::optional<std::vector<std::uint8_t>> WireReader::byte_string() {
  auto size = length();
  if (!size) return std::nullopt;
  const std::size_t remaining = in_.size() - position_;
  // Even the densest packing needs a byte per eight values: a larger length is a lie, not an allocation.
  if (*size > static_cast<std::uint64_t>(remaining) * 8) return std::nullopt;
  const auto count = static_cast<std::size_t>(*size);
  std::vector<std::uint8_t> bytes;
  if (count <= 2) {
    if (remaining < count) return std::nullopt;
    bytes.assign(in_.begin() + static_cast<std::ptrdiff_t>(position_),
                 in_.begin() + static_cast<std::ptrdiff_t>(position_ + count));
    position_ += count;
    return bytes;
  }
  auto header = byte();
  if (!header || *header > 10) return std::nullopt;
  std::uint8_t offset = 0;
  if (*header % 2 == 1) {
    auto low = byte();
    if (!low) return std::nullopt;
    offset = *low;
  }
  const unsigned packing = (*header + 1u) / 2u;
  const Packing& shape = kPackings[packing];
  const std::size_t packed = (count + shape.per_byte - 1) / shape.per_byte;
  if (in_.size() - position_ < packed) return std::nullopt;
  bytes.reserve(count);
  if (packing == 0) {
    bytes.insert(bytes.end(), in_.begin() + static_cast<std::ptrdiff_t>(position_),
                 in_.begin() + static_cast<std::ptrdiff_t>(position_ + count));
  } else {
    for (std::size_t group = 0; group < packed; ++group) {
      unsigned value = in_[position_ + group];
      for (std::size_t k = 0; k < shape.per_byte && bytes.size() < count; ++k) {
        const unsigned digit = value % shape.radix;
        value /= shape.radix;
        if (digit + offset > 0xFF) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(digit + offset));
      }
      // Nothing may be left over: base-6 and base-3 bytes can hold more than their values, and the
      // missing values of a last, short group are zeros.
      if (value != 0) return std::nullopt;
    }
  }
  position_ += packed;
  return bytes;
}

}  // namespace quorv::wgc_ipc
