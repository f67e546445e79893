#pragma once

#include <deque>
#include <optional>

#include "windows/processing/audio/audio_chunk.h"
#include "windows/processing/audio/audio_source.h"

namespace quorv::capture {

inline constexpr float kMinAudioGain = 0.0f;
inline constexpr float kMaxAudioGain = 2.0f;

// The gain a session option asks for: none means unchanged (1.0); a value is held to 0.0..2.0 so that a
// wild setting cannot do more than double the level. Not-a-number counts as none.
float audio_gain(std::optional<float> requested);

// Turns the chunks of the two sources into the blocks the audio sink gets: either one source passed
// through, the system sound first, or both mixed sample by sample. Used by the encode thread alone, so it
// takes no lock.
class AudioMixer {
 public:
  // `mixing` is set when both sources are enabled.
  AudioMixer(std::optional<float> system_gain, std::optional<float> microphone_gain, bool mixing);

  void append(AudioSource source, AudioChunk chunk);

  // The next block, or nothing until more chunks arrive; the caller asks until it gets nothing.
  std::optional<AudioChunk> next_block();

  // Once one source's channel is gone the other can no longer wait for it: from here on each source
  // passes through on its own, and what is queued still comes out.
  void clear_mixing() { mixing_ = false; }
  bool mixing() const { return mixing_; }

 private:
  std::optional<AudioChunk> next_passed_through();
  AudioChunk next_mixed();

  std::deque<AudioChunk> system_queue_;
  std::deque<AudioChunk> microphone_queue_;
  float system_gain_;
  float microphone_gain_;
  bool mixing_;
};

}  // namespace quorv::capture
