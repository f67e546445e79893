#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "contract/encoded_frame.h"
#include "contract/encoder_capabilities.h"

// What the fake helper (fake_helper.cpp) does and tells its host.
namespace quorv::host::fake_helper {

// Without --fake-stream it breaks the frame protocol; its exit status says how that ended.
// Its writes to the frame pipe failed: the host closed its end.
inline constexpr int kFramePipeClosed = 23;
// Its command line named no frame handle, or its first write already failed.
inline constexpr int kUnusable = 2;

// --fake-stream 0,1,2,5: writes frames with these frame_index values, then waits for the control pipe to
// close and exits with kStreamed. --fake-control-log FILE: where it then lists, one line each, the value
// of kMarkVariable and every control message it read, as "after W: MESSAGE" with W the frames it had
// written by then.
// --fake-frames-file FILE instead streams the frames of FILE in its order, frame_index counting from 0:
// each is a 32-bit little-endian length and that many bytes of codec config (none when 0, and then the
// frame is no keyframe), then a length and the access unit.
// --fake-hang-at-exit 1 with either: once the control pipe has closed and the log is written, it never
// exits, as a helper whose encoder hangs at its final flush.
inline constexpr int kStreamed = 0;
inline constexpr const char* kMarkVariable = "QUORV_FAKE_HELPER_MARK";

inline std::uint32_t stream_capabilities() {
  return encode::packet_capability_word(
      encode::pack_capabilities({.keyframe_requests = true, .rate_control_changes = true}));
}

// The frame the fake helper writes for `index`; `first` for the first frame of its stream. Keyframes
// carry sequence headers; sizes differ from frame to frame.
inline encode::EncodedFrame stream_frame(std::uint64_t index, bool first) {
  encode::EncodedFrame frame;
  frame.frame_index = index;
  frame.pts_us = index * 33333;
  frame.keyframe = first || index % 8 == 0;
  std::vector<std::uint8_t> data = {0,
                                    0,
                                    0,
                                    1,
                                    static_cast<std::uint8_t>(frame.keyframe ? 0x65 : 0x41),
                                    static_cast<std::uint8_t>(index),
                                    static_cast<std::uint8_t>(index >> 8)};
  data.insert(data.end(), index % 5 + 1, 0xAA);
  frame.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
  if (frame.keyframe) {
    frame.codec_config =
        std::vector<std::uint8_t>{0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1F, 0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80};
  }
  return frame;
}

}  // namespace quorv::host::fake_helper
