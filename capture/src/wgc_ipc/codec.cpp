#include "wgc_ipc/codec.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace quorv::wgc_ipc {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

std::expected<Codec, Error> parse_codec(std::string_view text) {
  const std::string lower = ascii_lower(text);
  if (lower == "h264") return Codec::H264;
  if (lower == "h265" || lower == "hevc") return Codec::H265;
  if (lower == "av1") return Codec::AV1;
  return std::unexpected(Error("unsupported WGC helper codec '" + lower + "'"));
}

std::expected<bool, Error> parse_hdr(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::unexpected(Error("provided string was not `true` or `false`"));
}

const char* codec_display_name(Codec codec) {
  switch (codec) {
    case Codec::H264:
      return "H.264";
    case Codec::H265:
      return "H.265";
    case Codec::AV1:
      return "AV1";
    case Codec::Opus:
      return "Opus";
    case Codec::Aac:
      return "AAC";
  }
  return "unknown";
}

}  // namespace quorv::wgc_ipc
