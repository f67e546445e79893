#include "windows/processing/audio/audio_pump.h"

#include <utility>

#include "common/logging.h"

namespace quorv::capture {
namespace {

spdlog::logger& log() {
  return logging::logger("quorv_capture::windows::processing");
}

// How a closed channel is named in the log, as its receiving end reports it.
constexpr const char* kChannelClosed = "Disconnected";

}  // namespace

AudioPump::AudioPump(Receiver<AudioChunk> system_audio, Receiver<AudioChunk> microphone,
                     const AudioOptions& options, std::shared_ptr<const AudioSink> sink)
    : system_{.channel = std::move(system_audio), .enabled = options.system_audio_enabled},
      microphone_{.channel = std::move(microphone), .enabled = options.microphone_enabled},
      mixer_(options.system_gain, options.microphone_gain, options.mix_both()),
      sink_(std::move(sink)) {}

bool AudioPump::pump() {
  const bool system_taken = take_chunk(AudioSource::System);
  const bool microphone_taken = take_chunk(AudioSource::Microphone);
  bool block_out = false;
  while (auto block = mixer_.next_block()) {
    block_out = true;
    if (sink_ && !block->data.empty()) (*sink_)(std::move(*block), kMixedAudioFormat);
  }
  return system_taken || microphone_taken || block_out;
}

bool AudioPump::take_chunk(AudioSource which) {
  Source& from = source(which);
  if (!from.enabled || from.disconnected) return false;
  TryRecvStatus status = TryRecvStatus::Empty;
  if (auto chunk = from.channel.try_recv(&status)) {
    mixer_.append(which, std::move(*chunk));
    return true;
  }
  if (status == TryRecvStatus::Closed) {
    from.disconnected = true;
    on_disconnected(which);
  }
  return false;
}

// A source whose capture thread is gone can no longer be waited for: the other one passes through alone.
void AudioPump::on_disconnected(AudioSource which) {
  if (which == AudioSource::System) {
    log().error("System audio channel disconnected: {}", kChannelClosed);
    mixer_.clear_mixing();
    return;
  }
  // The microphone is the optional source: losing it is not an error, and the system sound goes on alone.
  if (system_.enabled) mixer_.clear_mixing();
}

}  // namespace quorv::capture
