#include <platform/win32.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

constexpr DWORD kReadWrite = FILE_MAP_READ | FILE_MAP_WRITE;

OwnedHandle create_mapping(const WideString& name, DWORD bytes) {
  OwnedHandle mapping(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, name.c_str()));
  EXPECT_TRUE(mapping) << GetLastError();
  return mapping;
}

// Unmaps on scope exit.
struct ViewOf {
  explicit ViewOf(HANDLE mapping, DWORD access = kReadWrite, SIZE_T bytes = 0)
      : base(static_cast<char*>(MapViewOfFile(mapping, access, 0, 0, bytes))) {}
  ~ViewOf() {
    if (base != nullptr) {
      EXPECT_TRUE(UnmapViewOfFile(base));
    }
  }
  ViewOf(const ViewOf&) = delete;
  ViewOf& operator=(const ViewOf&) = delete;
  char* base;
};

TEST(FileMappings, AChildOpeningTheNameSharesTheBytesBothWays) {
  const WideString name = unique_object_name("Local\\", "mapping");
  const OwnedHandle mapping = create_mapping(name, 10000);
  ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
  const ViewOf view(mapping.get());
  ASSERT_NE(view.base, nullptr) << GetLastError();
  std::strcpy(view.base, "from the parent");

  PipePair output = make_pipe(PipeInheritance::WriteEnd);
  STARTUPINFOW startup = startup_with_standard_handles(nullptr, output.write.get(), nullptr);
  PROCESS_INFORMATION process;
  ASSERT_TRUE(start_process(nullptr, child_command(TEXT("mapping ") + name + TEXT(" from-the-child")), TRUE,
                            &startup, process))
      << GetLastError();
  output.write.reset();

  EXPECT_EQ(read_pipe_to_end(output.read.get()), "from the parent");
  EXPECT_EQ(wait_for_exit(process), ERROR_SUCCESS);
  EXPECT_STREQ(view.base, "from-the-child");
}

TEST(FileMappings, CreatingAnExistingNameOpensItWithItsOwnSize) {
  const WideString name = unique_object_name("", "existing");
  const OwnedHandle first = create_mapping(name, 4096);
  const OwnedHandle second = create_mapping(name, 4 * 65536);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(second);

  EXPECT_EQ(MapViewOfFile(second.get(), FILE_MAP_READ, 0, 0, 8192), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  const ViewOf written(first.get());
  const ViewOf read(second.get(), FILE_MAP_READ, 4096);
  ASSERT_NE(read.base, nullptr) << GetLastError();
  written.base[4095] = 'x';
  EXPECT_EQ(read.base[4095], 'x');
}

TEST(FileMappings, SizesAreRoundedUpToWholePages) {
  const OwnedHandle mapping = create_mapping(unique_object_name("", "rounded"), 10);
  const ViewOf view(mapping.get(), kReadWrite, 4096);
  ASSERT_NE(view.base, nullptr) << GetLastError();
  view.base[4095] = 'x';
}

TEST(FileMappings, OpeningANameNobodyHoldsFails) {
  const WideString name = unique_object_name("Local\\", "closed");
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // The name goes with the last handle; a view keeps the memory, not the name.
  OwnedHandle mapping = create_mapping(name, 4096);
  auto* view = static_cast<char*>(MapViewOfFile(mapping.get(), kReadWrite, 0, 0, 0));
  ASSERT_NE(view, nullptr) << GetLastError();
  mapping.reset();
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  view[4095] = 'x';
  EXPECT_EQ(view[4095], 'x');
  EXPECT_TRUE(UnmapViewOfFile(view));
}

struct AccessCase {
  const char* name;
  DWORD opened_with;
  DWORD view_access;
  bool maps;
};

void PrintTo(const AccessCase& c, std::ostream* out) {
  *out << c.name;
}

class ViewAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(ViewAccess, NeedsTheRightsOfTheHandle) {
  const auto& c = GetParam();
  const WideString name = unique_object_name("", "access");
  const OwnedHandle created = create_mapping(name, 4096);
  const OwnedHandle opened(OpenFileMappingW(c.opened_with, FALSE, name.c_str()));
  ASSERT_TRUE(opened) << GetLastError();
  const ViewOf view(opened.get(), c.view_access);
  EXPECT_EQ(view.base != nullptr, c.maps);
  if (!c.maps) {
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewAccess,
    ::testing::Values(AccessCase{"ReadOfReadOnly", FILE_MAP_READ, FILE_MAP_READ, true},
                      AccessCase{"WriteOfReadOnly", FILE_MAP_READ, FILE_MAP_WRITE, false},
                      AccessCase{"WriteOfWriteOnly", FILE_MAP_WRITE, FILE_MAP_WRITE, true},
                      AccessCase{"ReadWriteOfReadWrite", kReadWrite, kReadWrite, true},
                      AccessCase{"AllOfReadOnly", FILE_MAP_READ, FILE_MAP_ALL_ACCESS, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FileMappings, AreNoObjectsToWaitOn) {
  const OwnedHandle mapping = create_mapping(unique_object_name("", "wait"), 4096);
  EXPECT_EQ(WaitForSingleObject(mapping.get(), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(FileMappings, ANameOfAnotherKindOfObjectIsRefused) {
  const WideString name = unique_object_name("", "event");
  const OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(event) << GetLastError();
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str()),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace winsim::testing
