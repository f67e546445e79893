#pragma once

// Other programs as a test runs them: the tools themselves, and ffmpeg as an independent encoder and
// decoder.

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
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

// A run of a subcommand that must end with status 2 and say why.
struct RefusedRun {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;
};

// A number as PNG stores it, most significant byte first.
inline std::uint32_t read_u32_big_endian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

}  // namespace quorv::host
