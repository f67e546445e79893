/*
 * Test helpers for pipes. A failure to create a pipe becomes a gtest failure rather than an abort.
 * Reads drain a handle to its end, and handles are written as decimal numbers for a child's
 * command line.
 */
#include "test_support/pipes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace quorv::testing_support {

PipePair make_pipe(PipeInheritance inheritance) {
  auto pipe = CreatePipePair(inheritance);
  if (!pipe) {
    ADD_FAILURE() << "CreatePipePair failed with error " << GetLastError();
    return {};
  }
  return std::move(*pipe);
}

std::string read_to_end(HANDLE handle) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
    if (got == 0) return text;
    text.append(buffer, got);
  }
  // A broken pipe is the normal end once every writer has closed, so only other errors fail the
  // test.
  const DWORD error = GetLastError();
  if (error != ERROR_BROKEN_PIPE) ADD_FAILURE() << "ReadFile failed with error " << error;
  return text;
}

std::string handle_text(HANDLE handle) {
  return std::to_string(reinterpret_cast<std::uintptr_t>(handle));
}

}  // namespace quorv::testing_support
