#pragma once

#include <atomic>
#include <barrier>
#include <cstdint>
#include <memory>

#include <platform/d3d11.h>

#include "common/channel.h"
#include "windows/session/captured_frame.h"

namespace quorv::capture {

// The barrier that the video capture thread and the audio threads pass together once each is set up.
using StartBarrier = std::barrier<>;

// What a capture session hands its video capture thread.
struct VideoCaptureInputs {
  Sender<CapturedFrame> frames;
  // True until the session stops; the thread polls it at least every few milliseconds.
  std::shared_ptr<const std::atomic<bool>> running;
  std::shared_ptr<StartBarrier> start_barrier;
  Microsoft::WRL::ComPtr<ID3D11Device> device;  // the session device, multithread protection on
  std::uint32_t output_index = 0;               // on the device's adapter
  std::uint32_t frame_rate_num = 60;
  std::uint32_t frame_rate_den = 1;
  bool capture_cursor = false;
  bool hdr = false;
};

}  // namespace quorv::capture
