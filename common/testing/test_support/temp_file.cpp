/*
 * Gives each test a file path of its own and opens output files with the sharing the helper uses.
 * TempFile joins the test's temporary folder, the running test's name, this process id and a
 * suffix, and removes the file when it is destroyed. read_file reads a path back whole.
 */
#include "test_support/temp_file.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "common/system_error.h"

namespace quorv::testing_support {
namespace {

// "Suite_Test" of the running test; parameterised names carry "/", which a file name cannot.
std::string current_test_name() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test gtest has no test info, so the name falls back to a fixed word rather
  // than dereferencing null.
  std::string name = info == nullptr ? "no_test" : std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

}  // namespace

TempFile::TempFile(std::string_view suffix)
    : path_(std::filesystem::path(::testing::TempDir()) /
            (current_test_name() + "_" + std::to_string(GetCurrentProcessId()) + "_" + std::string(suffix))) {
}

TempFile::~TempFile() {
  // With the error_code overload, a file that was never created or cannot be removed leaves the
  // destructor without throwing.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

OwnedHandle create_output_file(const std::filesystem::path& path, Inheritable inheritable) {
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr,
                                 inheritable == Inheritable::Yes ? TRUE : FALSE};
  const auto wide = to_wide(path.string());
  if (!wide) {
    ADD_FAILURE() << wide.error().chain();
    return {};
  }
  OwnedHandle file(CreateFileW(wide->c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ADD_FAILURE() << "CreateFileW failed for " << path << ": " << last_win32_error().chain();
  return file;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quorv::testing_support
