#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "windows/processing/audio/audio_chunk.h"

namespace quorv::capture::testing {

// Interleaved 16-bit samples, as tests write them before they become chunk bytes.
using Samples = std::vector<std::int16_t>;

inline AudioChunk make_chunk(const Samples& samples, std::int64_t timestamp) {
  AudioChunk chunk{.data = {}, .timestamp = timestamp};
  for (const std::int16_t sample : samples) {
    const auto bits = static_cast<std::uint16_t>(sample);
    chunk.data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    chunk.data.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  return chunk;
}

inline Samples samples_of(const AudioChunk& chunk) {
  Samples samples;
  for (std::size_t i = 0; i + 1 < chunk.data.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(chunk.data[i] | (chunk.data[i + 1] << 8)));
  }
  return samples;
}

}  // namespace quorv::capture::testing
