#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "common/channel.h"
#include "contract/encoder_capabilities.h"
#include "contract/encoder_control.h"

namespace quorv::capture {

// What the encode loop, the pipe writer and the control reader share without a lock: the published
// capability word and the frame interval.
class ControlState {
 public:
  // Called by the encode loop once its encoder runs; the release pairs with the writer's acquire.
  void publish_capabilities(const encode::EncoderCapabilities& capabilities) {
    capability_word_.store(encode::pack_capabilities(capabilities), std::memory_order_release);
  }
  // The word for the next frame packet: 0 until an encoder has published, then its flags without the
  // published marker.
  std::uint32_t capability_word() const {
    return encode::packet_capability_word(capability_word_.load(std::memory_order_acquire));
  }

  // An interval of 0 would stop the stream; it means "every frame".
  void set_frame_interval(std::uint8_t interval) {
    frame_interval_.store(std::max<std::uint32_t>(interval, 1), std::memory_order_relaxed);
  }
  std::uint32_t frame_interval() const { return frame_interval_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint32_t> capability_word_{0};
  std::atomic<std::uint32_t> frame_interval_{1};
};

// The control reader's side: it sends every message and shares the state.
struct ControlHandle {
  Sender<encode::EncoderControl> commands;
  std::shared_ptr<ControlState> state;
};

// The encode loop's side, carried into the session configuration.
struct ControlReceiver {
  Receiver<encode::EncoderControl> commands;
  std::shared_ptr<ControlState> state;
};

}  // namespace quorv::capture
