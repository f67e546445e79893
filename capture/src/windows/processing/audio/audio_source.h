#pragma once

namespace quorv::capture {

// The two sounds a session can record, each with its own capture thread and channel.
enum class AudioSource {
  System,      // loopback of the default render endpoint
  Microphone,  // the default capture endpoint
};

}  // namespace quorv::capture
