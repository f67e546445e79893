// Frame packet encoding against memcpy of the same access unit. A compressed unit uses every byte value,
// so its body is written as a straight copy: one memcpy of the unit is the floor, and the ratio shows what
// the field encoding, the range scan and the payload allocation add on top of it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "wgc_ipc/frame_packet.h"

namespace {

using Clock = std::chrono::steady_clock;

// An IDR slice as an encoder emits it: a start code and NAL header, then entropy-coded bytes that look
// uniformly random.
std::shared_ptr<const std::vector<std::uint8_t>> access_unit(std::size_t size) {
  std::mt19937 random(20240613);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  const std::uint8_t header[] = {0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84};
  std::memcpy(bytes.data(), header, sizeof header);
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

void BM_EncodeFramePacketVsMemcpy(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  quorv::encode::EncodedFrame frame;
  frame.data = access_unit(size);
  frame.frame_index = 123456;
  frame.pts_us = 2057613;
  frame.wall_clock_us = 1700000002057613;
  frame.keyframe = true;
  std::vector<std::uint8_t> copy(size);

  Clock::duration memcpy_time{};
  Clock::duration encode_time{};
  for (auto _ : state) {
    const auto start = Clock::now();
    std::memcpy(copy.data(), frame.data->data(), size);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    const auto copied = Clock::now();
    auto payload = quorv::wgc_ipc::encode_frame_packet(frame, 0xB5);
    benchmark::DoNotOptimize(payload.data());
    benchmark::ClobberMemory();
    const auto encoded = Clock::now();
    memcpy_time += copied - start;
    encode_time += encoded - copied;
  }

  const double bytes = static_cast<double>(size) * static_cast<double>(state.iterations());
  const double memcpy_seconds = std::chrono::duration<double>(memcpy_time).count();
  const double encode_seconds = std::chrono::duration<double>(encode_time).count();
  state.counters["memcpy_bytes_per_second"] = benchmark::Counter(bytes / memcpy_seconds);
  state.counters["encode_bytes_per_second"] = benchmark::Counter(bytes / encode_seconds);
  // Time to encode over time to copy: 1.0 would be encoding at memcpy speed.
  state.counters["ratio_vs_memcpy"] = benchmark::Counter(encode_seconds / memcpy_seconds);
}

BENCHMARK(BM_EncodeFramePacketVsMemcpy)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
