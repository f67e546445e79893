#pragma once

#include <cstdint>

namespace quorv::wgc_ipc {

// The codec named on the helper's command line. The first three are handed to the encoder by number as
// its VideoCodec; the audio codecs complete the numbering the host shares.
enum class Codec : std::uint8_t { H264 = 0, H265 = 1, AV1 = 2, Opus = 3, Aac = 4 };

}  // namespace quorv::wgc_ipc
