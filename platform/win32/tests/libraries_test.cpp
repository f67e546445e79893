#include <platform/win32.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace winsim::testing
