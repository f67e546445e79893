#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "wgc_ipc/frame_packet.h"

namespace quorv::host {

struct FrameRecord {
  std::uint64_t index = 0;
  std::uint64_t size = 0;  // access unit bytes, sequence headers included
  bool keyframe = false;
  bool codec_config = false;
  std::uint64_t pts_us = 0;
  std::uint64_t wall_clock_us = 0;
  friend bool operator==(const FrameRecord&, const FrameRecord&) = default;
};

// frame_index values that never arrived, first to last inclusive.
struct IndexGap {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  friend bool operator==(const IndexGap&, const IndexGap&) = default;
};

// What the host learnt of the stream, frame by frame.
struct StreamStats {
  std::uint64_t frames = 0;
  std::uint64_t keyframes = 0;
  std::uint64_t bytes = 0;  // access units and sequence headers, what an Annex B file of the stream holds
  std::uint64_t codec_config_bytes = 0;
  std::vector<FrameRecord> records;
  // The helper's encoder starts at frame_index 0, so missing first frames are a gap too. An index that
  // goes back (a new encoder) starts counting again.
  std::vector<IndexGap> gaps;
  std::uint32_t last_capabilities = 0;

  void add(const wgc_ipc::FramePacket& packet);
  // Bits per second over the frames' presentation times, each frame lasting the average interval; absent
  // for fewer than two frames or timestamps that do not advance.
  std::optional<double> average_bits_per_second() const;
};

}  // namespace quorv::host
