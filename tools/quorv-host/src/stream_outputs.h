#pragma once

#include <expected>
#include <optional>
#include <string>

#include "common/error.h"
#include "elementary_stream.h"
#include "host_options.h"
#include "picture_decoder.h"
#include "stream_format.h"
#include "wgc_ipc/frame_packet.h"

namespace quorv::host {

// Where the received frames go besides the counters: the stream file and the picture decoder for --png.
class StreamOutputs {
 public:
  // Opens what the options ask for, for the stream the helper makes; fails when a file cannot be created
  // or the build has no decoder for the codec.
  static std::expected<StreamOutputs, Error> open(const HostOptions& options, const StreamFormat& format);

  // Hands one frame on. A file that failed a write is written no more; error() keeps the first failure.
  void add(const wgc_ipc::FramePacket& packet);
  // Saves the latest decoded picture as PNG, when one was asked for.
  void finish();
  const std::optional<std::string>& error() const { return error_; }
  // The stream file's path (with the extension the codec gave it), when there is one.
  const std::optional<std::string>& stream_file() const { return stream_file_; }

 private:
  StreamOutputs() = default;
  void fail(const Error& error);

  std::optional<ElementaryStreamWriter> stream_writer_;
  std::optional<std::string> stream_file_;
  wgc_ipc::Codec codec_ = wgc_ipc::Codec::H265;
  std::optional<PictureDecoder> decoder_;
  std::optional<std::string> png_path_;
  std::optional<std::string> error_;
};

}  // namespace quorv::host
