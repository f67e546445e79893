#include <platform/win32.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

using Answer = int (*)();

TEST(Libraries, ALoadedLibraryGivesItsExportsAndNoOthers) {
  const HMODULE library = LoadLibraryW(widen(kWin32TestLibraryPath).c_str());
  ASSERT_NE(library, nullptr) << GetLastError();

  const FARPROC found = GetProcAddress(library, "win32_test_answer");
  ASSERT_NE(found, nullptr) << GetLastError();
  EXPECT_EQ(reinterpret_cast<Answer>(reinterpret_cast<void*>(found))(), 42);
  EXPECT_EQ(GetProcAddress(library, "win32_test_question"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  EXPECT_TRUE(FreeLibrary(library));
}

TEST(Libraries, LoadingAFileThatIsNotThereFails) {
  const WideString missing = widen(std::string(kWin32TestLibraryPath) + ".missing");
  EXPECT_EQ(LoadLibraryW(missing.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// The last component of a path in either separator, since Wine answers with a drive path.
std::string file_name(std::string_view path) {
  return std::string(path.substr(path.find_last_of("/\\") + 1));
}

std::string module_file_name(HMODULE module) {
  WCHAR path[1024] = {};
  const DWORD length = GetModuleFileNameW(module, path, 1024);
  EXPECT_GT(length, 0u) << GetLastError();
  EXPECT_LT(length, 1024u);
  return narrow_ascii(WideStringView(path, length));
}

TEST(Libraries, ModuleFileNamesAreTheProgramAndTheLoadedLibrary) {
  EXPECT_TRUE(file_name(module_file_name(nullptr)).starts_with("platform_win32_test"));

  const HMODULE library = LoadLibraryW(widen(kWin32TestLibraryPath).c_str());
  ASSERT_NE(library, nullptr) << GetLastError();
  EXPECT_EQ(file_name(module_file_name(library)), file_name(kWin32TestLibraryPath));
  EXPECT_TRUE(FreeLibrary(library));
}

// Windows also ends the cut path with a NUL in the last unit; Wine leaves that unit to the path.
TEST(Libraries, AModuleFileNameTooLongForTheBufferIsCut) {
  const std::string whole = module_file_name(nullptr);
  WCHAR path[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 4), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(narrow_ascii(WideStringView(path, 3)), whole.substr(0, 3));
}

}  // namespace
}  // namespace winsim::testing
