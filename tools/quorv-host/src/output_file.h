#pragma once

#include <platform/owned_handle.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "common/error.h"

namespace quorv::host {

// A file the host writes, created (or emptied) when opened; the path is UTF-8.
class OutputFile {
 public:
  static std::expected<OutputFile, Error> create(const std::string& path);

  std::expected<void, Error> write(std::span<const std::uint8_t> bytes);
  const std::string& path() const { return path_; }

 private:
  OutputFile(std::string path, OwnedHandle file) : path_(std::move(path)), file_(std::move(file)) {}
  std::string path_;
  OwnedHandle file_;
};

// Creates the file and writes all of `bytes` to it.
std::expected<void, Error> write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace quorv::host
