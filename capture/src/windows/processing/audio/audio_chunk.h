#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorv::capture {

// Every endpoint is asked for the same stream: 48 kHz stereo, 16-bit little-endian PCM, interleaved.
inline constexpr std::uint32_t kAudioSampleRate = 48000;
inline constexpr std::uint16_t kAudioChannels = 2;
inline constexpr std::uint16_t kAudioBitsPerSample = 16;
inline constexpr std::size_t kAudioBytesPerFrame = kAudioChannels * kAudioBitsPerSample / 8;

// One packet of captured sound on its way from an audio capture thread to the encode thread.
struct AudioChunk {
  std::vector<std::uint8_t> data;  // interleaved little-endian 16-bit PCM, kAudioBytesPerFrame a frame
  std::int64_t timestamp = 0;      // first frame's capture time, 100-ns units since the session's start
};

}  // namespace quorv::capture
