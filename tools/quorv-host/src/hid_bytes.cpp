#include "hid_bytes.h"

#include <cstdio>

namespace quorv::host {
namespace {

int digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> parse_hex_words(
    const std::vector<std::string_view>& words) {
  std::vector<std::uint8_t> bytes;
  for (const std::string_view word : words) {
    bool whole = word.size() % 2 == 0;
    for (std::size_t i = 0; whole && i < word.size(); i += 2) {
      const int high = digit(word[i]);
      const int low = digit(word[i + 1]);
      whole = high >= 0 && low >= 0;
      if (whole) bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    if (!whole)
      return std::unexpected("invalid bytes '" + std::string(word) + "' (expected hex pairs like 0a ff)");
  }
  return bytes;
}

std::string hex_text(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  char digits[4];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof(digits), i == 0 ? "%02x" : " %02x", bytes[i]);
    text += digits;
  }
  return text;
}

}  // namespace quorv::host
