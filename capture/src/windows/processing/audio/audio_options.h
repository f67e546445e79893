#pragma once

#include <optional>

namespace quorv::capture {

// Which sounds a session records and how loud each one goes into the mix.
struct AudioOptions {
  bool system_audio_enabled = false;
  bool microphone_enabled = false;
  std::optional<float> system_gain;  // absent: unchanged; held to 0.0..2.0 by the mixer
  std::optional<float> microphone_gain;

  // Both sources are mixed into one stream; a lone source passes through.
  bool mix_both() const { return system_audio_enabled && microphone_enabled; }
};

}  // namespace quorv::capture
