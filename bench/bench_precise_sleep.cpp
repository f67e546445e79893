// The precise sleep's overshoot past the requested instant for the capture threads' 1 ms and 2 ms
// waits, against a plain clock_nanosleep of the same length in the same run: the sleep the pacing would
// otherwise use is the floor it has to beat, whatever the machine's timer slack.

#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "windows/session/precise_sleep.h"

namespace {

using quorv::capture::PaceClock;

double microseconds(PaceClock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

// The value below which `share` of the samples lie.
double percentile(std::vector<double> samples, double share) {
  if (samples.empty()) return 0;
  const auto index =
      std::min(samples.size() - 1, static_cast<std::size_t>(share * static_cast<double>(samples.size())));
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
  return samples[index];
}

void BM_PreciseSleepOvershootVsNanosleep(benchmark::State& state) {
  const auto milliseconds = static_cast<std::uint32_t>(state.range(0));
  const std::chrono::milliseconds length(milliseconds);
  const timespec request{.tv_sec = 0, .tv_nsec = static_cast<long>(milliseconds) * 1'000'000};
  std::vector<double> precise;
  std::vector<double> nanosleep;

  for (auto _ : state) {
    const auto start = PaceClock::now();
    const auto ended = quorv::capture::precise_sleep(0, milliseconds * 1'000'000);
    precise.push_back(microseconds(ended - (start + length)));

    const auto plain_start = PaceClock::now();
    clock_nanosleep(CLOCK_MONOTONIC, 0, &request, nullptr);
    nanosleep.push_back(microseconds(PaceClock::now() - (plain_start + length)));
  }

  const double precise_median = percentile(precise, 0.5);
  const double precise_p99 = percentile(precise, 0.99);
  const double nanosleep_median = percentile(nanosleep, 0.5);
  const double nanosleep_p99 = percentile(nanosleep, 0.99);
  state.counters["precise_median_us"] = precise_median;
  state.counters["precise_p99_us"] = precise_p99;
  state.counters["nanosleep_median_us"] = nanosleep_median;
  state.counters["nanosleep_p99_us"] = nanosleep_p99;
  // Overshoot over the plain sleep's overshoot: below 1.0 the precise sleep ends closer to its deadline.
  state.counters["ratio_median"] = precise_median / nanosleep_median;
  state.counters["ratio_p99"] = precise_p99 / nanosleep_p99;
}

BENCHMARK(BM_PreciseSleepOvershootVsNanosleep)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
