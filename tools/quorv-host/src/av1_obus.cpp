#include "av1_obus.h"

#include <string>

namespace quorv::host {
namespace {

// leb128() of the AV1 syntax: at most 8 bytes, value below 2^32.
std::expected<std::uint64_t, Error> read_leb128(std::span<const std::uint8_t> data, std::size_t& offset) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    if (offset >= data.size()) return std::unexpected(Error("the size field runs past the end of the data"));
    const std::uint8_t byte = data[offset++];
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      if (value > 0xFFFFFFFFu) return std::unexpected(Error("the size field is above 2^32 - 1"));
      return value;
    }
  }
  return std::unexpected(Error("the size field is longer than 8 bytes"));
}

void append_leb128(std::uint64_t value, std::vector<std::uint8_t>& out) {
  do {
    std::uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(byte);
  } while (value != 0);
}

std::expected<Av1Obu, Error> read_obu(std::span<const std::uint8_t> data, std::size_t offset) {
  Av1Obu obu;
  obu.offset = offset;
  const std::uint8_t header = data[offset];
  if ((header & 0x80) != 0) return std::unexpected(Error("the forbidden bit is set"));
  obu.type = (header >> 3) & 0x0F;
  obu.has_size_field = (header & 0x02) != 0;
  obu.header_length = (header & 0x04) != 0 ? 2 : 1;
  std::size_t cursor = offset + obu.header_length;
  if (cursor > data.size())
    return std::unexpected(Error("the extension header runs past the end of the data"));
  if (!obu.has_size_field) {
    obu.payload_offset = cursor;
    obu.payload_length = data.size() - cursor;
    return obu;
  }
  auto size = read_leb128(data, cursor);
  if (!size) return std::unexpected(size.error());
  if (*size > data.size() - cursor)
    return std::unexpected(Error("the payload runs past the end of the data"));
  obu.payload_offset = cursor;
  obu.payload_length = static_cast<std::size_t>(*size);
  return obu;
}

}  // namespace

std::expected<std::vector<Av1Obu>, Error> read_av1_obus(std::span<const std::uint8_t> data) {
  std::vector<Av1Obu> obus;
  std::size_t offset = 0;
  while (offset < data.size()) {
    auto obu = read_obu(data, offset);
    if (!obu) return std::unexpected(obu.error().context("AV1 OBU at byte " + std::to_string(offset)));
    offset = obu->payload_offset + obu->payload_length;
    obus.push_back(*obu);
  }
  return obus;
}

void append_sized_obu(std::span<const std::uint8_t> data, const Av1Obu& obu, std::vector<std::uint8_t>& out) {
  const auto header = data.subspan(obu.offset, obu.header_length);
  out.push_back(static_cast<std::uint8_t>(header[0] | 0x02));
  out.insert(out.end(), header.begin() + 1, header.end());
  append_leb128(obu.payload_length, out);
  const auto payload = data.subspan(obu.payload_offset, obu.payload_length);
  out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace quorv::host
