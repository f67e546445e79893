#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

// Two costs timed side by side in one benchmark loop: a floor (the plain maths) and what runs against it.
// The ratio of the two is what compares across machines.
struct PairedTiming {
  using Clock = std::chrono::steady_clock;

  Clock::duration floor{};
  Clock::duration measured{};

  // Runs the benchmark's iterations, each the floor then the measured work, adding up their times.
  template <class Floor, class Measured>
  void run(benchmark::State& state, Floor&& floor_work, Measured&& measured_work) {
    for (auto _ : state) {
      const auto start = Clock::now();
      floor_work();
      benchmark::ClobberMemory();
      const auto between = Clock::now();
      measured_work();
      benchmark::ClobberMemory();
      const auto end = Clock::now();
      floor += between - start;
      measured += end - between;
    }
  }

  // Per-iteration milliseconds of each, and measured over floor as `ratio_vs_<floor_name>`.
  void report(benchmark::State& state, const std::string& floor_name,
              const std::string& measured_name) const {
    const double iterations = static_cast<double>(state.iterations());
    const double floor_seconds = std::chrono::duration<double>(floor).count();
    const double measured_seconds = std::chrono::duration<double>(measured).count();
    state.counters[floor_name + "_ms_per_frame"] = benchmark::Counter(floor_seconds * 1000 / iterations);
    state.counters[measured_name + "_ms_per_frame"] =
        benchmark::Counter(measured_seconds * 1000 / iterations);
    state.counters["ratio_vs_" + floor_name] = benchmark::Counter(measured_seconds / floor_seconds);
  }
};
