#include "annex_b_writer.h"

namespace quorv::host {

std::vector<std::uint8_t> annex_b_bytes(const wgc_ipc::FramePacket& packet) {
  std::vector<std::uint8_t> bytes;
  if (packet.codec_config) bytes = *packet.codec_config;
  bytes.insert(bytes.end(), packet.data.begin(), packet.data.end());
  return bytes;
}

std::expected<AnnexBWriter, Error> AnnexBWriter::create(const std::string& path) {
  auto file = OutputFile::create(path);
  if (!file) return std::unexpected(file.error());
  return AnnexBWriter(std::move(*file));
}

std::expected<void, Error> AnnexBWriter::write(const wgc_ipc::FramePacket& packet) {
  return file_.write(annex_b_bytes(packet));
}

}  // namespace quorv::host
