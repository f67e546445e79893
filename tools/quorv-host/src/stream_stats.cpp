#include "stream_stats.h"

namespace quorv::host {

void StreamStats::add(const wgc_ipc::FramePacket& packet) {
  const std::uint64_t config_size = packet.codec_config ? packet.codec_config->size() : 0;
  const std::uint64_t expected = records.empty() ? 0 : records.back().index + 1;
  if (packet.frame_index > expected) gaps.push_back(IndexGap{expected, packet.frame_index - 1});
  records.push_back(FrameRecord{packet.frame_index, packet.data.size() + config_size, packet.keyframe,
                                packet.codec_config.has_value(), packet.pts_us, packet.wall_clock_us});
  ++frames;
  if (packet.keyframe) ++keyframes;
  bytes += packet.data.size() + config_size;
  codec_config_bytes += config_size;
  last_capabilities = packet.capabilities;
}

std::optional<double> StreamStats::average_bits_per_second() const {
  if (records.size() < 2 || records.back().pts_us <= records.front().pts_us) return std::nullopt;
  const double span_us = static_cast<double>(records.back().pts_us - records.front().pts_us);
  const double seconds =
      span_us / static_cast<double>(records.size() - 1) * static_cast<double>(records.size()) / 1e6;
  return static_cast<double>(bytes) * 8 / seconds;
}

}  // namespace quorv::host
