#pragma once

#include <platform/mf.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "common/error.h"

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

// MF_MT_MPEG_SEQUENCE_HEADER of a media type; nothing when it is missing or empty.
std::optional<std::vector<std::uint8_t>> sequence_header(IMFMediaType* type);

}  // namespace quorv::encode::mft
