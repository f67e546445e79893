#include "output_file.h"

#include <platform/win32.h>

#include <algorithm>
#include <limits>

#include "common/system_error.h"

namespace quorv::host {

std::expected<OutputFile, Error> OutputFile::create(const std::string& path) {
  auto wide = to_wide(path);
  if (!wide) return std::unexpected(wide.error().context("creating " + path + " failed"));
  const HANDLE file = CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return std::unexpected(last_win32_error().context("creating " + path + " failed"));
  return OutputFile(path, OwnedHandle(file));
}

std::expected<void, Error> OutputFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
    DWORD written = 0;
    if (!WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr))
      return std::unexpected(last_win32_error().context("writing " + path_ + " failed"));
    bytes = bytes.subspan(written);
  }
  return {};
}

std::expected<void, Error> write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  auto file = OutputFile::create(path);
  if (!file) return std::unexpected(file.error());
  return file->write(bytes);
}

}  // namespace quorv::host
