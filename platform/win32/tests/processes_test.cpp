#include <platform/win32.h>

#include <gtest/gtest.h>
#include <platform/testing/stand_in_only.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

enum class InheritChange { None, TurnOn, TurnOff };

struct InheritCase {
  const char* name;
  PipeInheritance created;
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
  PipePair pipe = make_pipe(c.created);
  if (c.change != InheritChange::None) {
    ASSERT_TRUE(SetHandleInformation(pipe.write.get(), HANDLE_FLAG_INHERIT,
                                     c.change == InheritChange::TurnOn ? HANDLE_FLAG_INHERIT : 0));
  }

  PROCESS_INFORMATION process;
  ASSERT_TRUE(start_process(nullptr,
                            child_command(TEXT("write ") + handle_value(pipe.write.get()) + TEXT(" hello")),
                            c.inherit_handles, nullptr, process))
      << GetLastError();
  EXPECT_NE(process.dwProcessId, 0u);
  pipe.write.reset();

  // Without the child holding the write end, the pipe ends as soon as the parent's copy is closed.
  EXPECT_EQ(read_pipe_to_end(pipe.read.get()), c.child_can_write ? "hello" : "");
  EXPECT_EQ(wait_for_exit(process), c.child_can_write ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InheritedPipe,
    ::testing::Values(
        InheritCase{"CreatedInheritable", PipeInheritance::WriteEnd, InheritChange::None, TRUE, true},
        InheritCase{"CreatedPrivate", PipeInheritance::None, InheritChange::None, TRUE, false},
        InheritCase{"MadeInheritable", PipeInheritance::None, InheritChange::TurnOn, TRUE, true},
        InheritCase{"MadePrivate", PipeInheritance::WriteEnd, InheritChange::TurnOff, TRUE, false},
        InheritCase{"InheritanceNotAskedFor", PipeInheritance::WriteEnd, InheritChange::None, FALSE, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Processes, StandardHandlesAreRedirectedToTheGivenPipes) {
  PipePair input = make_pipe(PipeInheritance::ReadEnd);
  PipePair output = make_pipe(PipeInheritance::WriteEnd);
  STARTUPINFOW startup =
      startup_with_standard_handles(input.read.get(), output.write.get(), output.write.get());

  PROCESS_INFORMATION process;
  ASSERT_TRUE(start_process(nullptr, child_command(TEXT("cat")), TRUE, &startup, process)) << GetLastError();
  const ChildHandles child = own(process);
  input.read.reset();
  output.write.reset();

  // The child is still waiting for input, so it has no exit code yet.
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(child.process.get(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(child.process.get(), 0), WAIT_TIMEOUT);

  DWORD written = 0;
  ASSERT_TRUE(WriteFile(input.write.get(), "through the child\n", 18, &written, nullptr));
  input.write.reset();
  EXPECT_EQ(read_pipe_to_end(output.read.get()), "through the child\n");

  ASSERT_EQ(WaitForSingleObject(child.process.get(), INFINITE), WAIT_OBJECT_0);
  // An ended process stays signalled and keeps its exit code.
  EXPECT_EQ(WaitForSingleObject(child.process.get(), 0), WAIT_OBJECT_0);
  for (int query = 0; query < 2; ++query) {
    ASSERT_TRUE(GetExitCodeProcess(child.process.get(), &code));
    EXPECT_EQ(code, 0u);
  }
}

struct ExitCase {
  const char* name;
  const WCHAR* arguments;
  DWORD code;
};

void PrintTo(const ExitCase& c, std::ostream* out) {
  *out << c.name;
}

class ExitCode : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCode, IsWhatTheParentReads) {
  PROCESS_INFORMATION process;
  ASSERT_TRUE(start_process(nullptr, child_command(GetParam().arguments), FALSE, nullptr, process))
      << GetLastError();
  EXPECT_EQ(wait_for_exit(process), GetParam().code);
}

// A child that faults or aborts reads as the status a crashed Windows program exits with.
INSTANTIATE_TEST_SUITE_P(Codes, ExitCode,
                         ::testing::Values(ExitCase{"Zero", TEXT("exit 0"), 0},
                                           ExitCase{"Seven", TEXT("exit 7"), 7},
                                           ExitCase{"Max", TEXT("exit 255"), 255},
                                           ExitCase{"Crash", TEXT("crash"), 0xC0000005},
                                           ExitCase{"Abort", TEXT("abort"), 3}),
                         [](const auto& test) { return std::string(test.param.name); });

// A child that waits for ever, reading a pipe nobody writes, ends when terminated and reads as the code
// it was terminated with.
ChildHandles terminated_child(UINT code) {
  PipePair pipe = make_pipe(PipeInheritance::ReadEnd);
  PROCESS_INFORMATION process;
  EXPECT_TRUE(start_process(nullptr, child_command(TEXT("drain ") + handle_value(pipe.read.get())), TRUE,
                            nullptr, process))
      << GetLastError();
  ChildHandles child = own(process);
  EXPECT_EQ(WaitForSingleObject(child.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(TerminateProcess(child.process.get(), code)) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(child.process.get(), INFINITE), WAIT_OBJECT_0);
  return child;
}

TEST(Processes, TerminateEndsAWaitingChildWithTheGivenCode) {
  const ChildHandles child = terminated_child(77);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(child.process.get(), &code));
  EXPECT_EQ(code, 77u);
}

TEST(Processes, AnEndedProcessCannotBeTerminatedAgain) {
  QUORV_STAND_IN_ONLY("Wine terminates an ended process again and reports success");
  const ChildHandles child = terminated_child(77);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(TerminateProcess(child.process.get(), 78));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(child.process.get(), &code));
  EXPECT_EQ(code, 77u);
}

TEST(Processes, ApplicationNameIsTheProgramAndTheCommandLineItsArguments) {
  const WideString application = widen(kWin32TestChildPath);
  PROCESS_INFORMATION process;
  ASSERT_TRUE(start_process(application.c_str(), TEXT("not-a-program exit 4"), FALSE, nullptr, process))
      << GetLastError();
  EXPECT_EQ(wait_for_exit(process), 4u);
}

TEST(Processes, MissingProgramFailsWithFileNotFound) {
  const std::string in_folder = (std::filesystem::path(::testing::TempDir()) /
                                 ("quorv-no-such-program-" + std::to_string(GetCurrentProcessId())))
                                    .string();
  for (const WideString& command_line :
       {widen(in_folder) + TEXT(" arg"), WideString(TEXT("quorv-no-such-program"))}) {
    SCOPED_TRACE(narrow_ascii(command_line));
    PROCESS_INFORMATION process;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(start_process(nullptr, command_line, FALSE, nullptr, process));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(process.hProcess, nullptr);
  }
}

TEST(Processes, RefusesAMissingWorkingFolderAndAnEmptyCommandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  WideString line = child_command(TEXT("exit 0"));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              TEXT("/quorv-no-such-folder"), &startup, &process));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);

  WideString empty;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CreateProcessW(nullptr, empty.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Processes, ExitCodeRefusesHandlesThatAreNotProcesses) {
  DWORD code = 0;
  {
    const PipePair pipe = make_pipe();
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetExitCodeProcess(pipe.read.get(), &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }

  // A process handle that has been closed is no longer one.
  PROCESS_INFORMATION process;
  ASSERT_TRUE(start_process(nullptr, child_command(TEXT("exit 0")), FALSE, nullptr, process))
      << GetLastError();
  ASSERT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(CloseHandle(process.hThread));
  ASSERT_TRUE(CloseHandle(process.hProcess));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(GetExitCodeProcess(process.hProcess, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace winsim::testing
