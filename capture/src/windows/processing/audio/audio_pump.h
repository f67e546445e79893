#pragma once

#include <memory>

#include "common/channel.h"
#include "windows/processing/audio/audio_chunk.h"
#include "windows/processing/audio/audio_mixer.h"
#include "windows/processing/audio/audio_options.h"
#include "windows/processing/audio/audio_sink.h"
#include "windows/processing/audio/audio_source.h"

namespace quorv::capture {

// Moves captured sound from the two audio channels through the mixer to the audio sink, a little on each
// pass of the encode loop, so that sound never waits behind a video frame for long.
class AudioPump {
 public:
  AudioPump(Receiver<AudioChunk> system_audio, Receiver<AudioChunk> microphone, const AudioOptions& options,
            std::shared_ptr<const AudioSink> sink);

  // Takes at most one chunk from each enabled source whose channel is still open, then hands every block
  // the mixer has to the sink (or drops it when there is none). True when a chunk was taken or a block
  // came out; a disabled source's channel is never read.
  bool pump();

 private:
  struct Source {
    Receiver<AudioChunk> channel;
    bool enabled;
    bool disconnected = false;
  };

  bool take_chunk(AudioSource source);
  void on_disconnected(AudioSource source);
  Source& source(AudioSource which) { return which == AudioSource::System ? system_ : microphone_; }

  Source system_;
  Source microphone_;
  AudioMixer mixer_;
  std::shared_ptr<const AudioSink> sink_;
};

}  // namespace quorv::capture
