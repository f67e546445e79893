// The frame pipe end to end against a raw pipe copy of the same bytes. The frame path is what the helper
// runs for every encoded frame: the encode loop's sink queues it, the writer thread packs and writes it,
// and a host reads and decodes each packet. The raw path writes the identical packet bytes with plain
// writes and reads them back with plain reads, so the ratio shows what the channel, the packing and the
// decoding cost on top of the pipe itself.

#include <benchmark/benchmark.h>
#include <platform/owned_handle.h>
#include <platform/win32.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/channel.h"
#include "wgc_ipc/frame_packet.h"
#include "wgc_ipc/frame_writer.h"
#include "wgc_ipc/pipe_io.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorv::encode::EncodedFrame;

constexpr int kFramesPerRound = 64;
constexpr DWORD kPipeBufferBytes = 1 << 20;

struct Pipe {
  quorv::OwnedHandle read;
  quorv::OwnedHandle write;
};

Pipe make_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, kPipeBufferBytes)) throw std::runtime_error("CreatePipe failed");
  return Pipe{quorv::OwnedHandle(read), quorv::OwnedHandle(write)};
}

// Entropy-coded bytes look uniformly random; the start code makes it a plausible access unit.
EncodedFrame access_unit(std::size_t size) {
  std::mt19937 random(20240613);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  const std::uint8_t header[] = {0x00, 0x00, 0x00, 0x01, 0x41, 0x9A};
  std::memcpy(bytes.data(), header, sizeof header);
  EncodedFrame frame;
  frame.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  frame.pts_us = 33333;
  frame.wall_clock_us = 1700000000000000;
  return frame;
}

Clock::duration frame_path_round(const EncodedFrame& frame) {
  Pipe pipe = make_pipe();
  auto [sender, receiver] = quorv::make_bounded_channel<EncodedFrame>(quorv::wgc_ipc::kFrameChannelCapacity);
  const auto start = Clock::now();
  std::thread writer([frames = std::move(receiver), handle = std::move(pipe.write)]() mutable {
    auto state = std::make_shared<quorv::capture::ControlState>();
    static_cast<void>(quorv::wgc_ipc::write_frames(std::move(frames), std::move(state), std::move(handle)));
  });
  std::thread producer([frames = std::move(sender), &frame]() mutable {
    auto sink = quorv::wgc_ipc::make_frame_sink(std::move(frames));
    for (int i = 0; i < kFramesPerRound; ++i) {
      EncodedFrame next = frame;
      next.frame_index = static_cast<std::uint64_t>(i);
      sink(std::move(next));
    }
  });
  int received = 0;
  while (auto packet = quorv::wgc_ipc::read_packet(pipe.read.get())) {
    if (!*packet) break;
    auto decoded = quorv::wgc_ipc::decode_frame_packet(**packet);
    benchmark::DoNotOptimize(decoded);
    ++received;
  }
  const auto elapsed = Clock::now() - start;
  producer.join();
  writer.join();
  if (received != kFramesPerRound) throw std::runtime_error("the frame path lost frames");
  return elapsed;
}

Clock::duration raw_pipe_round(const std::vector<std::uint8_t>& packet) {
  Pipe pipe = make_pipe();
  const auto start = Clock::now();
  std::thread writer([handle = std::move(pipe.write), &packet]() mutable {
    for (int i = 0; i < kFramesPerRound; ++i)
      static_cast<void>(quorv::wgc_ipc::write_all(handle.get(), packet));
  });
  std::vector<std::uint8_t> buffer(packet.size());
  for (int i = 0; i < kFramesPerRound; ++i) {
    auto read = quorv::wgc_ipc::read_exact(pipe.read.get(), buffer);
    if (!read) throw std::runtime_error("the raw pipe read failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  const auto elapsed = Clock::now() - start;
  writer.join();
  return elapsed;
}

void BM_FramePipeVsRawPipe(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const EncodedFrame frame = access_unit(size);
  // The raw path moves the very bytes the frame path puts on the pipe: length prefix and packet.
  const auto payload = quorv::wgc_ipc::encode_frame_packet(frame, 0);
  std::vector<std::uint8_t> packet(4 + payload.size());
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (std::size_t i = 0; i < 4; ++i) packet[i] = static_cast<std::uint8_t>(length >> (8 * i));
  std::memcpy(packet.data() + 4, payload.data(), payload.size());

  Clock::duration frame_time{};
  Clock::duration raw_time{};
  for (auto _ : state) {
    raw_time += raw_pipe_round(packet);
    frame_time += frame_path_round(frame);
  }
  const double bytes =
      static_cast<double>(packet.size()) * kFramesPerRound * static_cast<double>(state.iterations());
  const double frame_seconds = std::chrono::duration<double>(frame_time).count();
  const double raw_seconds = std::chrono::duration<double>(raw_time).count();
  state.counters["raw_bytes_per_second"] = benchmark::Counter(bytes / raw_seconds);
  state.counters["frame_bytes_per_second"] = benchmark::Counter(bytes / frame_seconds);
  // Frame path time over raw pipe time: 1.0 would be the frame path at the speed of the pipe alone.
  state.counters["ratio_vs_raw_pipe"] = benchmark::Counter(frame_seconds / raw_seconds);
}

BENCHMARK(BM_FramePipeVsRawPipe)->Arg(16 << 10)->Arg(256 << 10)->Arg(2 << 20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
