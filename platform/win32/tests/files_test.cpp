#include <platform/win32.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = fs::path(::testing::TempDir()) /
           ("quorv_files_" + std::to_string(GetCurrentProcessId()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

HANDLE open_file(const fs::path& path, DWORD disposition) {
  return CreateFileW(widen(path.string()).c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The end of a file is a successful read of zero bytes, unlike the end of a pipe.
std::string read_file_to_end(HANDLE file) {
  std::string text;
  char buffer[64];
  DWORD got = 0;
  while (true) {
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      ADD_FAILURE() << "ReadFile failed with " << GetLastError();
      break;
    }
    if (got == 0) break;
    text.append(buffer, got);
  }
  return text;
}

struct DispositionCase {
  const char* name;
  DWORD disposition;
  bool exists;
  DWORD error;          // ERROR_SUCCESS when the open succeeds
  const char* content;  // what the handle reads after opening, or the file still holds after a failure
};

void PrintTo(const DispositionCase& c, std::ostream* out) {
  *out << c.name;
}

class FileDisposition : public Files, public ::testing::WithParamInterface<DispositionCase> {};

TEST_P(FileDisposition, CreatesTruncatesOrRefusesAsWindowsDoes) {
  const auto& c = GetParam();
  const fs::path path = dir_ / "helper.log";
  if (c.exists) write_file(path, "old lines");

  SetLastError(ERROR_SUCCESS);
  const HANDLE file = open_file(path, c.disposition);
  if (c.error != ERROR_SUCCESS) {
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(fs::exists(path), c.exists);
    if (c.exists) {
      EXPECT_EQ(read_file(path), c.content);
    }
    return;
  }
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(read_file_to_end(file), c.content);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "+new", 4, &written, nullptr));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(read_file(path), std::string(c.content) + "+new");
}

INSTANTIATE_TEST_SUITE_P(
    Dispositions, FileDisposition,
    ::testing::Values(
        DispositionCase{"CreateAlwaysTruncates", CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        DispositionCase{"CreateAlwaysCreates", CREATE_ALWAYS, false, ERROR_SUCCESS, ""},
        DispositionCase{"CreateNewRefusesExisting", CREATE_NEW, true, ERROR_FILE_EXISTS, "old lines"},
        DispositionCase{"CreateNewCreates", CREATE_NEW, false, ERROR_SUCCESS, ""},
        DispositionCase{"OpenExistingKeeps", OPEN_EXISTING, true, ERROR_SUCCESS, "old lines"},
        DispositionCase{"OpenExistingNeedsFile", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, ""},
        DispositionCase{"OpenAlwaysKeeps", OPEN_ALWAYS, true, ERROR_SUCCESS, "old lines"},
        DispositionCase{"OpenAlwaysCreates", OPEN_ALWAYS, false, ERROR_SUCCESS, ""},
        DispositionCase{"TruncateExistingTruncates", TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        DispositionCase{"TruncateExistingNeedsFile", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Files, MissingFolderIsPathNotFoundAndMissingFileIsFileNotFound) {
  struct Case {
    fs::path path;
    DWORD disposition;
    DWORD error;
  };
  const Case cases[] = {
      {dir_ / "no-such-folder" / "helper.log", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {dir_ / "no-such-folder" / "helper.log", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {dir_ / "a" / "b" / "c" / "helper.log", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {dir_ / "helper.log", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      // The root folder always exists, so only the file can be missing.
      {fs::path("/quorv-no-such-file-" + std::to_string(GetCurrentProcessId())), OPEN_EXISTING,
       ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(open_file(c.path, c.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(Files, ADeviceNoDriverServesIsNotFound) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateFileW(TEXT("\\\\.\\QuorvNoSuchDevice"), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, CancellingAFileWithNothingPendingFindsNothing) {
  QUORV_STAND_IN_ONLY("Windows documents ERROR_NOT_FOUND when nothing is pending; Wine 8 reports success");
  HANDLE file = open_file(dir_ / "idle.bin", CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CancelIoEx(file, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  CloseHandle(file);
}

}  // namespace
}  // namespace winsim::testing
