#pragma once

#include <expected>
#include <optional>
#include <string>

#include "annex_b_writer.h"
#include "common/error.h"
#include "host_options.h"
#include "picture_decoder.h"
#include "wgc_ipc/frame_packet.h"

namespace quorv::host {

// Where the received frames go besides the counters: the Annex B file and the picture decoder for --png.
class StreamOutputs {
 public:
  // Opens what the options ask for; fails when a file cannot be created or the build has no decoder.
  static std::expected<StreamOutputs, Error> open(const HostOptions& options);

  // Hands one frame on. A file that failed a write is written no more; error() keeps the first failure.
  void add(const wgc_ipc::FramePacket& packet);
  // Saves the latest decoded picture as PNG, when one was asked for.
  void finish();
  const std::optional<std::string>& error() const { return error_; }

 private:
  StreamOutputs() = default;
  void fail(const Error& error);

  std::optional<AnnexBWriter> annex_b_;
  std::optional<PictureDecoder> decoder_;
  std::optional<std::string> png_path_;
  std::optional<std::string> error_;
};

}  // namespace quorv::host
