#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/error.h"
#include "output_file.h"
#include "wgc_ipc/frame_packet.h"

namespace quorv::host {

// The bytes a frame adds to an Annex B stream: its sequence headers, when it carries them, so that a
// decoder starting there has them, then its access unit.
std::vector<std::uint8_t> annex_b_bytes(const wgc_ipc::FramePacket& packet);

// The received frames, in order, as one H.264 Annex B file that any decoder or player reads.
class AnnexBWriter {
 public:
  static std::expected<AnnexBWriter, Error> create(const std::string& path);
  std::expected<void, Error> write(const wgc_ipc::FramePacket& packet);

 private:
  explicit AnnexBWriter(OutputFile file) : file_(std::move(file)) {}
  OutputFile file_;
};

}  // namespace quorv::host
