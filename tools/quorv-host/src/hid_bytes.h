#pragma once

// Report bytes as the hid command's files write them: hexadecimal, two digits a byte, in words that may
// each hold several bytes ("01 05 fb" or "0105fb").

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::host {

// The bytes of these words in order; the error names the first word that is not whole hex bytes.
std::expected<std::vector<std::uint8_t>, std::string> parse_hex_words(
    const std::vector<std::string_view>& words);

// "01 05 fb", as the files write them.
std::string hex_text(const std::uint8_t* bytes, std::size_t size);
inline std::string hex_text(const std::vector<std::uint8_t>& bytes) {
  return hex_text(bytes.data(), bytes.size());
}

}  // namespace quorv::host
