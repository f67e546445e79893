#pragma once

#include <platform/mf.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "common/error.h"
#include "contract/encoded_frame.h"

namespace quorv::encode::mft {

// A sample holding one aligned memory buffer of `size` bytes; `alignment_mask` as
// MFCreateAlignedMemoryBuffer takes it.
std::expected<Microsoft::WRL::ComPtr<IMFSample>, Error> new_sample_with_buffer(DWORD size,
                                                                               DWORD alignment_mask);

std::expected<void, Error> set_timing(IMFSample* sample, std::int64_t time_100ns,
                                      std::int64_t duration_100ns);

// Marks the sample's buffers empty before a transform writes into them again.
void empty_buffers(IMFSample* sample);

// The sample's current bytes, its buffers joined.
std::expected<std::vector<std::uint8_t>, Error> sample_bytes(IMFSample* sample);

// The frame an encoder's output sample carries, with `data` read from it: its presentation time and
// whether it is a clean point. What only the backend knows (index, wall clock, references) is left to it.
EncodedFrame frame_of_sample(IMFSample* sample, std::vector<std::uint8_t> data);

// MF_MT_MPEG_SEQUENCE_HEADER of a media type; nothing when it is missing or empty.
std::optional<std::vector<std::uint8_t>> sequence_header(IMFMediaType* type);

}  // namespace quorv::encode::mft
