#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "common/error.h"

namespace quorv::wgc_ipc {

// The codec named on the helper's command line. The first three are handed to the encoder by number as
// its VideoCodec; the audio codecs complete the numbering the host shares.
enum class Codec : std::uint8_t { H264 = 0, H265 = 1, AV1 = 2, Opus = 3, Aac = 4 };

// The value of --codec: "h264", "h265"/"hevc" or "av1", in any letter case. The host reads its helper's
// command line with the same rules, so both agree on what the stream is.
std::expected<Codec, Error> parse_codec(std::string_view text);

// The value of --hdr: exactly "true" or "false".
std::expected<bool, Error> parse_hdr(std::string_view text);

// "H.264", "H.265", "AV1", "Opus" or "AAC", for people reading a summary.
const char* codec_display_name(Codec codec);

}  // namespace quorv::wgc_ipc
