#pragma once

// What the Win32 platform tests share. Everything here builds against the stand-in and against the
// Windows SDK, so that the same cases run on both sides.

#include <platform/owned_handle.h>
#include <platform/pipe_pair.h>
#include <platform/win32.h>

#include <gtest/gtest.h>
#include <platform/testing/stand_in_only.h>

#include <cstdint>
#include <string>
#include <string_view>

// The child program the process tests start (see test_child.cpp), by its full path.
extern const char* const kWin32TestChildPath;
// The library the run-time loading tests load (see test_library.cpp), by its full path.
extern const char* const kWin32TestLibraryPath;

namespace winsim::testing {

using WideString = std::basic_string<WCHAR>;
using WideStringView = std::basic_string_view<WCHAR>;
using quorv::OwnedHandle;
using quorv::PipeInheritance;
using quorv::PipePair;

inline PipePair make_pipe(PipeInheritance inheritance = PipeInheritance::None) {
  auto pipe = quorv::CreatePipePair(inheritance);
  EXPECT_TRUE(pipe) << "CreatePipePair failed with " << GetLastError();
  return pipe ? std::move(*pipe) : PipePair{};
}

// Reads a pipe until every writer is gone, which Windows reports as ERROR_BROKEN_PIPE.
inline std::string read_pipe_to_end(HANDLE read_end) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr)) text.append(buffer, got);
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_EQ(got, 0u);
  return text;
}

// True when the pipe's writers are all gone and nothing is left to read.
inline bool pipe_has_ended(HANDLE read_end) {
  char byte = 0;
  DWORD got = 0;
  return !ReadFile(read_end, &byte, 1, &got, nullptr) && GetLastError() == ERROR_BROKEN_PIPE;
}

// ASCII-only widening for paths and numbers built by the tests themselves; keeps the helpers
// independent of the text conversions under test.
inline WideString widen(std::string_view ascii) {
  return WideString(ascii.begin(), ascii.end());
}

inline std::string narrow_ascii(WideStringView wide) {
  std::string text;
  for (const WCHAR c : wide) text.push_back(static_cast<char>(c));
  return text;
}

inline WideString handle_value(HANDLE handle) {
  return widen(std::to_string(reinterpret_cast<std::uintptr_t>(handle)));
}

// A kernel object name no other test process uses at the same time, in the given namespace ("Local\\",
// "Global\\" or none).
inline WideString unique_object_name(std::string_view prefix, std::string_view stem) {
  static unsigned made = 0;
  return widen(std::string(prefix) + "winsim-test-" + std::string(stem) + "-" +
               std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
}

// The child program's path, quoted as the first word of a command line.
inline WideString child_command(WideStringView rest) {
  return TEXT("\"") + widen(kWin32TestChildPath) + TEXT("\" ") + WideString(rest);
}

// Start-up information that hands the child these standard handles; null ones the child goes without.
inline STARTUPINFOW startup_with_standard_handles(HANDLE input, HANDLE output, HANDLE error) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  return startup;
}

// Starts a command line; the process information is zeroed first so a failed start leaves no handle.
inline BOOL start_process(LPCWSTR application, WideString command_line, BOOL inherit_handles,
                          STARTUPINFOW* startup, PROCESS_INFORMATION& process) {
  process = PROCESS_INFORMATION{};
  STARTUPINFOW plain{};
  plain.cb = sizeof plain;
  return CreateProcessW(application, command_line.data(), nullptr, nullptr, inherit_handles, 0, nullptr,
                        nullptr, startup != nullptr ? startup : &plain, &process);
}

// Owns both handles of a started process.
struct ChildHandles {
  OwnedHandle process;
  OwnedHandle thread;
};

inline ChildHandles own(const PROCESS_INFORMATION& process) {
  return ChildHandles{OwnedHandle(process.hProcess), OwnedHandle(process.hThread)};
}

// Waits for a started process, closes its handles and returns its exit code.
inline DWORD wait_for_exit(const PROCESS_INFORMATION& process) {
  const ChildHandles child = own(process);
  EXPECT_EQ(WaitForSingleObject(child.process.get(), INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(child.process.get(), &code));
  return code;
}

}  // namespace winsim::testing
