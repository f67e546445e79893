#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "common/error.h"

namespace quorv::host {

inline constexpr std::uint8_t kObuSequenceHeader = 1;
inline constexpr std::uint8_t kObuTemporalDelimiter = 2;

// One OBU of a frame's data: its type and where its header and payload lie.
struct Av1Obu {
  std::uint8_t type = 0;
  std::size_t offset = 0;          // first header byte
  std::size_t header_length = 0;   // header (with the extension byte), without the size field
  std::size_t payload_offset = 0;  // after the size field, when there is one
  std::size_t payload_length = 0;
  bool has_size_field = false;
};

// Walks the OBUs of `data`. An OBU without a size field runs to the end of the data, as the AV1
// syntax allows for the last OBU of a sample; anything that does not add up is an error naming its offset.
std::expected<std::vector<Av1Obu>, Error> read_av1_obus(std::span<const std::uint8_t> data);

// The OBUs again in the low-overhead format, each with its size field: what a .obu file holds.
void append_sized_obu(std::span<const std::uint8_t> data, const Av1Obu& obu, std::vector<std::uint8_t>& out);

}  // namespace quorv::host
