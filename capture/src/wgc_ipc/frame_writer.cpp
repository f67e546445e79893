#include "wgc_ipc/frame_writer.h"

#include <chrono>
#include <utility>

#include "common/logging.h"
#include "wgc_ipc/pipe_io.h"

namespace quorv::wgc_ipc {
namespace {

spdlog::logger& log() {
  return logging::logger("quorv_capture::wgc_ipc");
}

}  // namespace

std::expected<void, Error> write_frames(Receiver<encode::EncodedFrame> frames,
                                        std::shared_ptr<capture::ControlState> state,
                                        OwnedHandle frame_pipe) {
  while (auto frame = frames.recv()) {
    auto written = write_frame_packet(frame_pipe.get(), *frame, state->capability_word());
    if (!written) {
      // Dropping the receiver first makes every later send of the frame sink fail at once.
      { auto dropped = std::move(frames); }
      state.reset();
      return written;
    }
  }
  return {};
}

std::uint64_t wall_clock_now_us() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
  return micros < 0 ? 0 : static_cast<std::uint64_t>(micros);
}

capture::VideoSink make_frame_sink(Sender<encode::EncodedFrame> frames) {
  return [frames = std::move(frames)](encode::EncodedFrame frame) mutable {
    if (frame.wall_clock_us == 0) frame.wall_clock_us = wall_clock_now_us();
    if (frames.send(std::move(frame))) log().warn("failed to queue WGC encoded frame for pipe writer");
  };
}

}  // namespace quorv::wgc_ipc
