#pragma once

#include <platform/win32.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace winsim::testing {

// The child program the process tests start (see test_child.cpp).
inline constexpr std::string_view kChildPath = QUORV_TEST_CHILD;

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

inline Pipe make_pipe(bool inheritable) {
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, inheritable ? TRUE : FALSE};
  Pipe pipe;
  EXPECT_TRUE(CreatePipe(&pipe.read, &pipe.write, &attributes, 0)) << GetLastError();
  return pipe;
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

// ASCII-only widening for paths and numbers built by the tests themselves; keeps the helpers
// independent of the text conversions under test.
inline std::u16string widen(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

inline std::u16string handle_value(HANDLE handle) {
  return widen(std::to_string(reinterpret_cast<std::uintptr_t>(handle)));
}

// The child program's path, quoted as the first word of a command line.
inline std::u16string child_command(std::u16string_view rest) {
  return u"\"" + widen(kChildPath) + u"\" " + std::u16string(rest);
}

// Waits for a started process, closes its handle and returns its exit code.
inline DWORD wait_for_exit(const PROCESS_INFORMATION& process) {
  EXPECT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &code));
  EXPECT_TRUE(CloseHandle(process.hProcess));
  return code;
}

}  // namespace winsim::testing
