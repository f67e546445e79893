#pragma once

#include <platform/owned_handle.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace quorv::testing_support {

// A file under the test's temporary folder named after the running test and this process, so that
// tests run side by side, or by several people on one machine, never share one; removed again however
// the test ends.
class TempFile {
 public:
  explicit TempFile(std::string_view suffix);
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::filesystem::path& path() const { return path_; }
  std::string string() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

enum class Inheritable { No, Yes };

// Creates or truncates a file for writing the way the helper opens its log file: other processes may
// read, write or delete it meanwhile. Empty when it cannot be created, which fails the test.
OwnedHandle create_output_file(const std::filesystem::path& path, Inheritable inheritable = Inheritable::No);

// The whole file; empty when it does not exist.
std::string read_file(const std::filesystem::path& path);

}  // namespace quorv::testing_support
