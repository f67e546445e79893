#include "wgc_ipc/frame_packet.h"

#include "wgc_ipc/wire_format.h"

namespace quorv::wgc_ipc {
namespace {
constexpr std::size_t kFixedFieldsBound = 3 * 9 + 3 + 1 + 5;
}  // namespace

std::vector<std::uint8_t> encode_frame_packet(const encode::EncodedFrame& frame, std::uint32_t capabilities) {
  static const std::vector<std::uint8_t> kEmpty;
  const std::vector<std::uint8_t>& data = frame.data ? *frame.data : kEmpty;
  std::vector<std::uint8_t> payload;
  payload.reserve(byte_string_size_bound(data.size()) + kFixedFieldsBound +
                  (frame.codec_config ? byte_string_size_bound(frame.codec_config->size()) : 0));
  WireWriter out(payload);
  out.byte_string(data);
  out.u64(frame.frame_index);
  out.u64(frame.pts_us);
  out.u64(frame.wall_clock_us);
  out.flag(frame.keyframe);
  out.flag(frame.recovery);
  out.flag(frame.long_term_reference);
  out.tag(frame.codec_config ? 1 : 0);
  if (frame.codec_config) out.byte_string(*frame.codec_config);
  out.u32(capabilities);
  return payload;
}

std::expected<FramePacket, Error> decode_frame_packet(std::span<const std::uint8_t> payload) {
  const Error malformed("failed to decode WGC IPC frame packet");
  WireReader in(payload);
  FramePacket packet;
  auto data = in.byte_string();
  auto frame_index = data ? in.u64() : std::nullopt;
  auto pts_us = frame_index ? in.u64() : std::nullopt;
  auto wall_clock_us = pts_us ? in.u64() : std::nullopt;
  auto keyframe = wall_clock_us ? in.flag() : std::nullopt;
  auto recovery = keyframe ? in.flag() : std::nullopt;
  auto long_term = recovery ? in.flag() : std::nullopt;
  auto has_config = long_term ? in.tag() : std::nullopt;
  if (!has_config || *has_config > 1) return std::unexpected(malformed);
  if (*has_config == 1) {
    auto config = in.byte_string();
    if (!config) return std::unexpected(malformed);
    packet.codec_config = std::move(*config);
  }
  auto capabilities = in.u32();
  if (!capabilities || !in.at_end()) return std::unexpected(malformed);
  packet.data = std::move(*data);
  packet.frame_index = *frame_index;
  packet.pts_us = *pts_us;
  packet.wall_clock_us = *wall_clock_us;
  packet.keyframe = *keyframe;
  packet.recovery = *recovery;
  packet.long_term_reference = *long_term;
  packet.capabilities = *capabilities;
  return packet;
}

}  // namespace quorv::wgc_ipc
