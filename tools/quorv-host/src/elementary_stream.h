#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/error.h"
#include "output_file.h"
#include "wgc_ipc/codec.h"
#include "wgc_ipc/frame_packet.h"

namespace quorv::host {

// The bytes an H.264 or H.265 frame adds to an Annex B stream: its sequence headers, when it carries
// them, so that a decoder starting there has them, then its access unit.
std::vector<std::uint8_t> annex_b_bytes(const wgc_ipc::FramePacket& packet);

// An AV1 frame as one temporal unit of the low-overhead format: a temporal delimiter, the sequence header
// when the frame carries one that its data does not repeat, then the frame's OBUs, each with a size field.
// Players split a .obu file at the delimiters, so each unit gets exactly one whatever the encoder wrote.
std::expected<std::vector<std::uint8_t>, Error> av1_temporal_unit_bytes(const wgc_ipc::FramePacket& packet);

// What a frame adds to its codec's elementary stream file.
std::expected<std::vector<std::uint8_t>, Error> elementary_stream_bytes(wgc_ipc::Codec codec,
                                                                        const wgc_ipc::FramePacket& packet);

// ".h264", ".h265" or ".obu".
const char* elementary_stream_extension(wgc_ipc::Codec codec);

// The path as given, or with the codec's extension when its file name has none.
std::string with_stream_extension(const std::string& path, wgc_ipc::Codec codec);

// The received frames, in order, as one file of the codec's elementary stream that decoders and players
// read: Annex B for H.264 and H.265, the low-overhead OBU format for AV1.
class ElementaryStreamWriter {
 public:
  static std::expected<ElementaryStreamWriter, Error> create(const std::string& path, wgc_ipc::Codec codec);
  std::expected<void, Error> write(const wgc_ipc::FramePacket& packet);
  const std::string& path() const { return file_.path(); }

 private:
  ElementaryStreamWriter(OutputFile file, wgc_ipc::Codec codec) : file_(std::move(file)), codec_(codec) {}
  OutputFile file_;
  wgc_ipc::Codec codec_;
};

}  // namespace quorv::host
