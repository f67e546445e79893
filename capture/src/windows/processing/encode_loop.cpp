#include "windows/processing/encode_loop.h"

#include <platform/win32.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/logging.h"
#include "windows/processing/encoder_controls.h"

namespace quorv::capture {
namespace {

spdlog::logger& log() {
  return logging::logger("quorv_capture::windows::processing");
}

void deliver(const VideoSink& sink, std::vector<encode::EncodedFrame> frames) {
  for (auto& frame : frames) sink(std::move(frame));
}

}  // namespace

std::expected<void, Error> run_encode_loop(EncodeLoopInputs inputs) {
  static_cast<void>(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
  encode::VideoEncoder& encoder = *inputs.encoder;
  std::uint64_t received_total = 0;
  while (inputs.running->load()) {
    TryRecvStatus status = TryRecvStatus::Empty;
    auto frame = inputs.video.try_recv(&status);
    if (!frame) {
      if (status == TryRecvStatus::Closed) {
        log().error("Video channel disconnected: Disconnected");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // Only the newest picture is worth encoding; older ones would add latency.
    std::uint64_t dropped = 0;
    while (auto newer = inputs.video.try_recv()) {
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
    if (received_total % inputs.control.state->frame_interval() != 0) continue;
    const encode::EncodeInput input{.texture = frame->texture,
                                    .timestamp_100ns = frame->timestamp,
                                    .duration_100ns = static_cast<std::int64_t>(frame->duration),
                                    .wall_clock_us = 0,
                                    .format = frame->format};
    auto encoded = encoder.encode(input);
    if (!encoded) {
      log().warn("Encoder error: {}", encoded.error().text());
      continue;
    }
    deliver(inputs.video_sink, std::move(*encoded));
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
