#include "elementary_stream.h"

#include <algorithm>
#include <filesystem>

#include "av1_obus.h"

namespace quorv::host {
namespace {

constexpr std::uint8_t kTemporalDelimiter[] = {kObuTemporalDelimiter << 3 | 0x02, 0x00};

bool is_sequence_header(const Av1Obu& obu) {
  return obu.type == kObuSequenceHeader;
}

// Appends the OBUs of `data` with size fields, leaving out temporal delimiters.
void append_obus(std::span<const std::uint8_t> data, const std::vector<Av1Obu>& obus,
                 std::vector<std::uint8_t>& out) {
  for (const auto& obu : obus) {
    if (obu.type != kObuTemporalDelimiter) append_sized_obu(data, obu, out);
  }
}

}  // namespace

std::vector<std::uint8_t> annex_b_bytes(const wgc_ipc::FramePacket& packet) {
  std::vector<std::uint8_t> bytes;
  if (packet.codec_config) bytes = *packet.codec_config;
  bytes.insert(bytes.end(), packet.data.begin(), packet.data.end());
  return bytes;
}

std::expected<std::vector<std::uint8_t>, Error> av1_temporal_unit_bytes(const wgc_ipc::FramePacket& packet) {
  auto obus = read_av1_obus(packet.data);
  if (!obus) return std::unexpected(obus.error().context("the frame's data"));
  std::vector<std::uint8_t> unit(std::begin(kTemporalDelimiter), std::end(kTemporalDelimiter));
  if (packet.codec_config && std::none_of(obus->begin(), obus->end(), is_sequence_header)) {
    auto config = read_av1_obus(*packet.codec_config);
    if (!config) return std::unexpected(config.error().context("the frame's sequence header"));
    append_obus(*packet.codec_config, *config, unit);
  }
  append_obus(packet.data, *obus, unit);
  return unit;
}

std::expected<std::vector<std::uint8_t>, Error> elementary_stream_bytes(wgc_ipc::Codec codec,
                                                                        const wgc_ipc::FramePacket& packet) {
  if (codec == wgc_ipc::Codec::AV1) return av1_temporal_unit_bytes(packet);
  return annex_b_bytes(packet);
}

const char* elementary_stream_extension(wgc_ipc::Codec codec) {
  switch (codec) {
    case wgc_ipc::Codec::H265:
      return ".h265";
    case wgc_ipc::Codec::AV1:
      return ".obu";
    default:
      return ".h264";
  }
}

std::string with_stream_extension(const std::string& path, wgc_ipc::Codec codec) {
  if (std::filesystem::path(path).has_extension()) return path;
  return path + elementary_stream_extension(codec);
}

std::expected<ElementaryStreamWriter, Error> ElementaryStreamWriter::create(const std::string& path,
                                                                            wgc_ipc::Codec codec) {
  auto file = OutputFile::create(path);
  if (!file) return std::unexpected(file.error());
  return ElementaryStreamWriter(std::move(*file), codec);
}

std::expected<void, Error> ElementaryStreamWriter::write(const wgc_ipc::FramePacket& packet) {
  auto bytes = elementary_stream_bytes(codec_, packet);
  if (!bytes) return std::unexpected(bytes.error().context("frame " + std::to_string(packet.frame_index)));
  return file_.write(*bytes);
}

}  // namespace quorv::host
