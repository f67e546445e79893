// The control pipe as the helper reads it: the input is the whole byte stream the host sent before
// closing its end. Every packet read is checked against a plain reading of the framing, then decoded as a
// control message and as a frame packet. The raw input is also decoded as one frame packet payload.

#include <platform/pipe_pair.h>
#include <platform/win32.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "protocol_checks.h"
#include "wgc_ipc/pipe_io.h"

namespace {

// The stream is written whole before the first read, so it must fit the pipe buffer (64 KiB on Linux).
constexpr std::size_t kMaxStream = 32 * 1024;

std::uint32_t little_endian_u32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The reader allocates a whole announced payload before reading it, which is right for the helper but
// costs seconds per input for tens of MiB in this unoptimised build and starves the fuzzer. Past the end of
// the input such a packet is just cut short, which smaller lengths reach as well, so those streams are
// left to the plain decoding above.
bool announces_large_packet(std::span<const std::uint8_t> stream) {
  std::size_t at = 0;
  while (stream.size() - at >= 4) {
    const std::uint32_t length = little_endian_u32(stream.data() + at);
    if (length > quorv::wgc_ipc::kMaxPacketBytes) return false;
    if (length > kMaxStream) return true;
    at += 4 + std::min<std::size_t>(length, stream.size() - at - 4);
  }
  return false;
}

void check_stream(HANDLE pipe, std::span<const std::uint8_t> stream) {
  std::size_t at = 0;
  for (;;) {
    auto packet = quorv::wgc_ipc::read_packet(pipe);
    const std::size_t left = stream.size() - at;
    if (left < 4) {
      // A stream that stops inside (or right at) a length prefix ends quietly.
      if (!packet || packet->has_value()) __builtin_trap();
      return;
    }
    const std::uint32_t length = little_endian_u32(stream.data() + at);
    if (length > quorv::wgc_ipc::kMaxPacketBytes) {
      if (packet || packet.error().chain() != "WGC IPC packet too large: " + std::to_string(length)) {
        __builtin_trap();
      }
      return;
    }
    if (length > left - 4) {
      // Cut inside the payload: the partial packet is dropped.
      if (!packet || packet->has_value()) __builtin_trap();
      return;
    }
    if (!packet || !packet->has_value()) __builtin_trap();
    const auto& payload = **packet;
    const auto expected = stream.subspan(at + 4, length);
    if (payload.size() != length || !std::equal(payload.begin(), payload.end(), expected.begin())) {
      __builtin_trap();
    }
    quorv::fuzz::check_control_message(payload);
    quorv::fuzz::check_frame_packet(payload);
    at += 4 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  quorv::fuzz::check_frame_packet(stream);
  if (size > kMaxStream || announces_large_packet(stream)) return 0;

  auto pipe = quorv::CreatePipePair();
  if (!pipe) __builtin_trap();
  if (!quorv::wgc_ipc::write_all(pipe->write.get(), stream)) __builtin_trap();
  // The reader meets the end of the stream only once no writer is left.
  pipe->write.reset();
  check_stream(pipe->read.get(), stream);
  return 0;
}
