#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quorv::host {

// The stream's counters at one moment of the run.
struct ProgressSnapshot {
  std::chrono::steady_clock::time_point at;
  std::uint64_t frames = 0;
  std::uint64_t keyframes = 0;
  std::uint64_t bytes = 0;
};

// One line of live progress; the rates are those since `previous`.
std::string progress_text(const ProgressSnapshot& current, const ProgressSnapshot& previous);

}  // namespace quorv::host
