// How the stand-in lays out object names, named pipes' included, and its scripted failures of the
// named-object calls.

#include <platform/sim/win32_control.h>
#include <platform/win32.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

struct NamespaceCase {
  const char* name;
  const char* created_prefix;
  const char* opened_prefix;
  bool same;
};

void PrintTo(const NamespaceCase& c, std::ostream* out) {
  *out << c.name;
}

class ObjectNamespaces : public ::testing::TestWithParam<NamespaceCase> {};

TEST_P(ObjectNamespaces, KeepGlobalAndLocalApartAndTakeNoPrefixAsLocal) {
  const auto& c = GetParam();
  const WideString stem = unique_object_name("", "namespace");
  const OwnedHandle created(CreateEventW(nullptr, TRUE, FALSE, (widen(c.created_prefix) + stem).c_str()));
  ASSERT_TRUE(created) << GetLastError();
  const OwnedHandle opened(OpenEventW(SYNCHRONIZE, FALSE, (widen(c.opened_prefix) + stem).c_str()));
  EXPECT_EQ(static_cast<bool>(opened), c.same);
  if (!c.same) {
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ObjectNamespaces,
                         ::testing::Values(NamespaceCase{"GlobalAndGlobal", "Global\\", "Global\\", true},
                                           NamespaceCase{"NoneAndLocal", "", "Local\\", true},
                                           NamespaceCase{"LocalAndNone", "Local\\", "", true},
                                           NamespaceCase{"GlobalAndLocal", "Global\\", "Local\\", false},
                                           NamespaceCase{"GlobalAndNone", "Global\\", "", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(StandInNamedObjects, SeparateObjectNamespacesDoNotMeet) {
  const WideString name = unique_object_name("Global\\", "separate");
  const OwnedHandle created(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(created) << GetLastError();
  const WideString pipe_name = TEXT("\\\\.\\pipe\\") + unique_object_name("", "separate");
  const OwnedHandle pipe(
      CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
  ASSERT_TRUE(pipe) << GetLastError();
  const auto open_pipe = [&] {
    return OwnedHandle(CreateFileW(pipe_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  };
  const char* before = std::getenv("WINSIM_OBJECT_NAMESPACE");
  const std::string kept = before != nullptr ? before : "";
  setenv("WINSIM_OBJECT_NAMESPACE", "another-run", 1);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(open_pipe());
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  if (before != nullptr) {
    setenv("WINSIM_OBJECT_NAMESPACE", kept.c_str(), 1);
  } else {
    unsetenv("WINSIM_OBJECT_NAMESPACE");
  }
  EXPECT_TRUE(OwnedHandle(OpenEventW(SYNCHRONIZE, FALSE, name.c_str())));
  const OwnedHandle client = open_pipe();
  ASSERT_TRUE(client) << GetLastError();
  EXPECT_EQ(HandleKindOf(client.get()), "named pipe");
  EXPECT_EQ(HandleKindOf(pipe.get()), "named pipe");
}

TEST(StandInNamedObjects, ScriptedFailuresComeBackAsTheCallsOwnFailure) {
  const WideString name = unique_object_name("", "scripted");
  FailCall("CreateEventW", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  FailCall("CreateFileMappingW", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str()),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

  const OwnedHandle mapping(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str()));
  ASSERT_TRUE(mapping) << GetLastError();
  EXPECT_EQ(HandleKindOf(mapping.get()), "file mapping");
  FailCall("MapViewOfFile", ERROR_NOT_ENOUGH_MEMORY, CallMatch{.target = TargetOf(mapping.get())});
  EXPECT_EQ(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  FailCall("CreateNamedPipeW", ERROR_NOT_ENOUGH_MEMORY);
  const WideString pipe_name = TEXT("\\\\.\\pipe\\") + name;
  EXPECT_EQ(CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  const OwnedHandle pipe(
      CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
  ASSERT_TRUE(pipe) << GetLastError();
  FailCall("ConnectNamedPipe", ERROR_NO_DATA, CallMatch{.target = TargetOf(pipe.get())});
  EXPECT_FALSE(ConnectNamedPipe(pipe.get(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
  FailCall("LoadLibraryW", ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(LoadLibraryW(widen(kWin32TestLibraryPath).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
}

}  // namespace
}  // namespace winsim::testing
