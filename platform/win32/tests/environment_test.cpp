#include <platform/win32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

constexpr const WCHAR* kName = TEXT("QUORV_ENVIRONMENT_TEST");

class Environment : public ::testing::Test {
 protected:
  void TearDown() override { SetEnvironmentVariableW(kName, nullptr); }
};

TEST_F(Environment, AValueIsReadBackWithItsLengthOrTheRoomItNeeds) {
  ASSERT_TRUE(SetEnvironmentVariableW(kName, TEXT("caf\u00E9 \U0001F600")));
  WCHAR small[4];
  // Seven UTF-16 units and the terminator.
  EXPECT_EQ(GetEnvironmentVariableW(kName, small, 4), 8u);
  EXPECT_EQ(GetEnvironmentVariableW(kName, nullptr, 0), 8u);
  WCHAR exact[8];
  ASSERT_EQ(GetEnvironmentVariableW(kName, exact, 8), 7u);
  EXPECT_EQ(WideString(exact), WideString(TEXT("caf\u00E9 \U0001F600")));
}

TEST_F(Environment, AnEmptyValueIsSetAndAnUnsetOneIsNotFound) {
  ASSERT_TRUE(SetEnvironmentVariableW(kName, TEXT("")));
  WCHAR buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(GetEnvironmentVariableW(kName, buffer, 4), 0u);
  EXPECT_EQ(buffer[0], WCHAR{});

  ASSERT_TRUE(SetEnvironmentVariableW(kName, nullptr));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetEnvironmentVariableW(kName, buffer, 4), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

// This process's environment as GetEnvironmentStringsW gives it, one string a variable.
std::vector<WideString> environment_strings() {
  LPWSTR block = GetEnvironmentStringsW();
  EXPECT_NE(block, nullptr);
  std::vector<WideString> entries;
  for (LPCWSTR entry = block; *entry != 0; entry += entries.back().size() + 1) entries.emplace_back(entry);
  EXPECT_TRUE(FreeEnvironmentStringsW(block));
  return entries;
}

struct ChildRun {
  DWORD exit_code;
  std::string output;
};

// Runs the test child's "env NAME" with the given block as its whole environment.
ChildRun read_in_child(WideStringView name, std::vector<WCHAR> block) {
  PipePair output = make_pipe(PipeInheritance::WriteEnd);
  STARTUPINFOW startup = startup_with_standard_handles(nullptr, output.write.get(), output.write.get());
  WideString command = child_command(TEXT("env ") + WideString(name));
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process);
  output.write.reset();
  if (!started) {
    ADD_FAILURE() << "CreateProcessW failed with " << GetLastError();
    return {};
  }
  std::string text = read_pipe_to_end(output.read.get());
  return {wait_for_exit(process), std::move(text)};
}

TEST_F(Environment, AChildGetsExactlyTheBlockItIsStartedWith) {
  ASSERT_TRUE(SetEnvironmentVariableW(kName, TEXT("the parent's")));
  // Everything this process has except the test's own variable, and one the parent does not have.
  std::vector<WCHAR> block;
  const WideString own = WideString(kName) + TEXT("=");
  bool saw_own = false;
  for (const WideString& entry : environment_strings()) {
    if (entry.starts_with(own)) {
      saw_own = true;
      continue;
    }
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(0);
  }
  EXPECT_TRUE(saw_own) << "GetEnvironmentStringsW misses a variable set with SetEnvironmentVariableW";
  const WideString added = TEXT("QUORV_ENVIRONMENT_CHILD=caf\u00E9");
  block.insert(block.end(), added.begin(), added.end());
  block.push_back(0);
  block.push_back(0);

  const ChildRun added_run = read_in_child(TEXT("QUORV_ENVIRONMENT_CHILD"), block);
  EXPECT_EQ(added_run.exit_code, 0u);
  EXPECT_EQ(added_run.output, "caf\xC3\xA9");
  const ChildRun left_out = read_in_child(kName, block);
  EXPECT_EQ(left_out.exit_code, 201u) << "the child read '" << left_out.output << "'";
}

}  // namespace
}  // namespace winsim::testing
