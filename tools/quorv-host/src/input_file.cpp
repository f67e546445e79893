#include "input_file.h"

#include <platform/owned_handle.h>
#include <platform/win32.h>

#include "common/system_error.h"

namespace quorv::host {

std::expected<std::vector<std::uint8_t>, Error> read_whole_file(const std::string& path) {
  auto wide = to_wide(path);
  if (!wide) return std::unexpected(wide.error().context("opening " + path + " failed"));
  const OwnedHandle file(CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(last_win32_error().context("opening " + path + " failed"));
  std::vector<std::uint8_t> bytes;
  constexpr DWORD kChunk = 1 << 20;
  while (true) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kChunk);
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + at, kChunk, &got, nullptr))
      return std::unexpected(last_win32_error().context("reading " + path + " failed"));
    bytes.resize(at + got);
    if (got == 0) return bytes;
  }
}

}  // namespace quorv::host
