#include <platform/win32.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

// Starts a command line; the process information is zeroed first so a failed start leaves no handle.
BOOL start(LPCWSTR application, std::u16string command_line, BOOL inherit_handles, STARTUPINFOW* startup,
           PROCESS_INFORMATION& process) {
  process = PROCESS_INFORMATION{};
  STARTUPINFOW plain{};
  plain.cb = sizeof plain;
  return CreateProcessW(application, command_line.data(), nullptr, nullptr, inherit_handles, 0, nullptr,
                        nullptr, startup != nullptr ? startup : &plain, &process);
}

enum class InheritChange { None, TurnOn, TurnOff };

struct InheritCase {
  const char* name;
  bool created_inheritable;
  InheritChange change;
  BOOL inherit_handles;
  bool child_can_write;
};

void PrintTo(const InheritCase& c, std::ostream* out) {
  *out << c.name;
}

class InheritedPipe : public ::testing::TestWithParam<InheritCase> {};

// The child gets the handle's decimal value on its command line, as the helper does, and writes to it.
TEST_P(InheritedPipe, ReachesTheChildUnderTheSameValueOnlyWhenInheritable) {
  const auto& c = GetParam();
  const Pipe pipe = make_pipe(c.created_inheritable);
  if (c.change != InheritChange::None) {
    ASSERT_TRUE(SetHandleInformation(pipe.write, HANDLE_FLAG_INHERIT,
                                     c.change == InheritChange::TurnOn ? HANDLE_FLAG_INHERIT : 0));
  }

  PROCESS_INFORMATION process;
  ASSERT_TRUE(start(nullptr, child_command(u"write " + handle_value(pipe.write) + u" hello"),
                    c.inherit_handles, nullptr, process))
      << GetLastError();
  EXPECT_NE(process.dwProcessId, 0u);
  ASSERT_TRUE(CloseHandle(pipe.write));

  // Without the child holding the write end, the pipe ends as soon as the parent's copy is closed.
  EXPECT_EQ(read_pipe_to_end(pipe.read), c.child_can_write ? "hello" : "");
  EXPECT_EQ(wait_for_exit(process), c.child_can_write ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
  CloseHandle(pipe.read);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InheritedPipe,
    ::testing::Values(InheritCase{"CreatedInheritable", true, InheritChange::None, TRUE, true},
                      InheritCase{"CreatedPrivate", false, InheritChange::None, TRUE, false},
                      InheritCase{"MadeInheritable", false, InheritChange::TurnOn, TRUE, true},
                      InheritCase{"MadePrivate", true, InheritChange::TurnOff, TRUE, false},
                      InheritCase{"InheritanceNotAskedFor", true, InheritChange::None, FALSE, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Processes, StandardHandlesAreRedirectedToTheGivenPipes) {
  const Pipe input = make_pipe(false);
  const Pipe output = make_pipe(false);
  ASSERT_TRUE(SetHandleInformation(input.read, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
  ASSERT_TRUE(SetHandleInformation(output.write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.read;
  startup.hStdOutput = output.write;
  startup.hStdError = output.write;

  PROCESS_INFORMATION process;
  ASSERT_TRUE(start(nullptr, u"cat", TRUE, &startup, process)) << GetLastError();
  CloseHandle(input.read);
  CloseHandle(output.write);

  // The child is still waiting for input, so it has no exit code yet.
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), WAIT_TIMEOUT);

  DWORD written = 0;
  ASSERT_TRUE(WriteFile(input.write, "through the child\n", 18, &written, nullptr));
  CloseHandle(input.write);
  EXPECT_EQ(read_pipe_to_end(output.read), "through the child\n");
  CloseHandle(output.read);

  ASSERT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
  // An ended process stays signalled and keeps its exit code.
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), WAIT_OBJECT_0);
  for (int query = 0; query < 2; ++query) {
    ASSERT_TRUE(GetExitCodeProcess(process.hProcess, &code));
    EXPECT_EQ(code, 0u);
  }
  EXPECT_TRUE(CloseHandle(process.hProcess));
}

struct ExitCase {
  const char* name;
  const char16_t* command_line;
  DWORD code;
};

void PrintTo(const ExitCase& c, std::ostream* out) {
  *out << c.name;
}

class ExitCode : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCode, IsWhatTheParentReads) {
  PROCESS_INFORMATION process;
  ASSERT_TRUE(start(nullptr, GetParam().command_line, FALSE, nullptr, process)) << GetLastError();
  EXPECT_EQ(wait_for_exit(process), GetParam().code);
}

// A child ended by a signal reads as the exception status a crashed Windows program exits with.
INSTANTIATE_TEST_SUITE_P(
    Codes, ExitCode,
    ::testing::Values(ExitCase{"Zero", uR"(/bin/sh -c "exit 0")", 0},
                      ExitCase{"Seven", uR"(/bin/sh -c "exit 7")", 7},
                      ExitCase{"Max", uR"(/bin/sh -c "exit 255")", 255},
                      ExitCase{"Crash", uR"(/bin/sh -c "ulimit -c 0; kill -SEGV $$")", 0xC0000005},
                      ExitCase{"Abort", uR"(/bin/sh -c "ulimit -c 0; kill -ABRT $$")", 3}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Processes, ApplicationNameIsTheProgramAndTheCommandLineItsArguments) {
  PROCESS_INFORMATION process;
  ASSERT_TRUE(start(u"/bin/sh", uR"(not-a-program -c "exit 4")", FALSE, nullptr, process)) << GetLastError();
  EXPECT_EQ(wait_for_exit(process), 4u);
}

TEST(Processes, MissingProgramFailsWithFileNotFound) {
  const std::string in_folder =
      (std::filesystem::path(::testing::TempDir()) / ("quorv-no-such-program-" + std::to_string(getpid())))
          .string();
  for (const std::u16string& command_line :
       {widen(in_folder) + u" arg", std::u16string(u"quorv-no-such-program")}) {
    SCOPED_TRACE(std::string(command_line.begin(), command_line.end()));
    PROCESS_INFORMATION process;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(start(nullptr, command_line, FALSE, nullptr, process));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(process.hProcess, nullptr);
  }
}

TEST(Processes, RefusesAMissingWorkingFolderAndAnEmptyCommandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::u16string line = uR"(/bin/sh -c "exit 0")";
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              u"/quorv-no-such-folder", &startup, &process));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);

  std::u16string empty;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CreateProcessW(nullptr, empty.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Processes, WaitAndExitCodeRefuseHandlesThatAreNotProcesses) {
  const Pipe pipe = make_pipe(false);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(pipe.read, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  DWORD code = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(GetExitCodeProcess(pipe.read, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(pipe.read);
  CloseHandle(pipe.write);

  // A process handle that has been closed is no longer one.
  PROCESS_INFORMATION process;
  ASSERT_TRUE(start(nullptr, uR"(/bin/sh -c "exit 0")", FALSE, nullptr, process)) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(CloseHandle(process.hProcess));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(GetExitCodeProcess(process.hProcess, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace winsim::testing
