#pragma once

// Other programs as a test runs them: the tools themselves, and ffmpeg as an independent encoder and
// decoder.

#include <platform/win32.h>

#include <optional>
#include <string>
#include <vector>

namespace quorv::host {

// Far beyond what any run here takes; only a hang reaches it.
inline constexpr DWORD kPatienceMs = 60000;

struct Outcome {
  DWORD status = 0;
  std::string out;
  std::string err;
};

// Runs a program with these arguments (and this environment block, when given) to its end; its output goes
// through files. A program that cannot start or does not end within kPatienceMs fails the test.
Outcome run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                   std::vector<WCHAR> environment = {});

// ffmpeg from the PATH, when there is one.
std::optional<std::string> find_ffmpeg();

}  // namespace quorv::host
