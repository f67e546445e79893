#pragma once

// The compact field encoding inside every pipe payload: flags, tags, small bytes, width-tagged integers,
// lengths and packed byte strings, concatenated without separators or names. Little-endian throughout.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorv::wgc_ipc {

// One width of an integer form: the header byte that announces it and the bytes that follow.
struct IntegerWidth {
  std::uint8_t header;
  std::size_t bytes;
};

class WireWriter {
 public:
  explicit WireWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void flag(bool value) { out_.push_back(value ? 1 : 0); }
  void tag(std::uint8_t index) { out_.push_back(index); }
  void small_byte(std::uint8_t value) { out_.push_back(value); }
  // Always the narrowest width that holds the value, which is what the peers send and expect.
  void u64(std::uint64_t value);
  void u32(std::uint32_t value);
  void length(std::uint64_t value);
  // Length, then the body: raw for up to two bytes, else a packing header and the packed bytes.
  void byte_string(std::span<const std::uint8_t> bytes);

 private:
  void integer(std::uint64_t value, std::span<const IntegerWidth> widths);
  void little_endian(std::uint64_t value, std::size_t bytes);
  std::vector<std::uint8_t>& out_;
};

// Reads fields back; every read fails (nullopt) rather than running past the end of the payload.
class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> in) : in_(in) {}

  std::optional<bool> flag();
  std::optional<std::uint8_t> tag() { return byte(); }
  std::optional<std::uint8_t> small_byte() { return byte(); }
  // Every width header is accepted, also one wider than the value needs.
  std::optional<std::uint64_t> u64();
  std::optional<std::uint32_t> u32();
  std::optional<std::uint64_t> length();
  std::optional<std::vector<std::uint8_t>> byte_string();

  bool at_end() const { return position_ == in_.size(); }

 private:
  std::optional<std::uint8_t> byte();
  std::optional<std::uint64_t> integer(std::span<const IntegerWidth> widths);
  std::optional<std::uint64_t> little_endian(std::size_t bytes);
  std::span<const std::uint8_t> in_;
  std::size_t position_ = 0;
};

// The packed size of a byte string field (length and body), so a payload can be reserved at once.
std::size_t byte_string_size_bound(std::size_t length);

}  // namespace quorv::wgc_ipc
