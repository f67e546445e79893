#include "windows/processing/encode_loop.h"

#include <platform/win32.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/logging.h"
#include "windows/processing/audio/audio_pump.h"
#include "windows/processing/encoder_controls.h"

namespace quorv::capture {
namespace {

spdlog::logger& log() {
  return logging::logger("quorv_capture::windows::processing");
}

void deliver(const VideoSink& sink, std::vector<encode::EncodedFrame> frames) {
  for (auto& frame : frames) sink(std::move(frame));
}

void encode_and_deliver(encode::VideoEncoder& encoder, const CapturedFrame& frame, const VideoSink& sink) {
  const encode::EncodeInput input{.texture = frame.texture,
                                  .timestamp_100ns = frame.timestamp,
                                  .duration_100ns = static_cast<std::int64_t>(frame.duration),
                                  .wall_clock_us = 0,
                                  .format = frame.format};
  auto encoded = encoder.encode(input);
  // A backend that runs a frame behind would otherwise hold this picture until the next capture, which
  // on a still screen may be long.
  if (encoded && encoded->empty() && encoder.holds_submitted_input()) {
    encoded = encoder.wait_for_submitted_output();
  }
  if (!encoded) {
    log().warn("Encoder error: {}", encoded.error().text());
    return;
  }
  deliver(sink, std::move(*encoded));
}

}  // namespace

std::expected<void, Error> run_encode_loop(EncodeLoopInputs inputs) {
  static_cast<void>(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
  encode::VideoEncoder& encoder = *inputs.encoder;
  AudioPump audio(std::move(inputs.system_audio_rx), std::move(inputs.microphone_rx), inputs.audio,
                  std::move(inputs.audio_sink));
  std::uint64_t received_total = 0;
  while (inputs.running->load()) {
    TryRecvStatus status = TryRecvStatus::Empty;
    auto frame = inputs.video_rx.try_recv(&status);
    const bool frame_taken = frame.has_value();
    if (frame) {
      // Only the newest picture is worth encoding; older ones would add latency.
      std::uint64_t dropped = 0;
      while (auto newer = inputs.video_rx.try_recv()) {
        frame = std::move(newer);
        ++dropped;
      }
      if (dropped != 0) log().info("Dropped {} stale queued video sample(s)", dropped);
      inputs.control.state->publish_capabilities(encoder.capabilities());
      // A command the encoder cannot apply ends the loop without a flush; the session reports it.
      if (auto applied = apply_controls(encoder, take_pending_controls(inputs.control.commands)); !applied) {
        return std::unexpected(applied.error().to_error());
      }
      received_total += dropped + 1;
      if (received_total % inputs.control.state->frame_interval() == 0) {
        encode_and_deliver(encoder, *frame, inputs.video_sink);
      }
      frame.reset();
    } else if (status == TryRecvStatus::Closed) {
      log().error("Video channel disconnected: Disconnected");
      break;
    }
    const bool audio_handled = audio.pump();
    if (!frame_taken && !audio_handled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto flushed = encoder.flush();
  if (flushed) {
    deliver(inputs.video_sink, std::move(*flushed));
  } else {
    log().warn("Encoder flush error: {}", flushed.error().text());
  }
  return {};
}

}  // namespace quorv::capture
