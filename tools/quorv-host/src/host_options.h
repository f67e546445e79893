#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/error.h"
#include "contract/encoder_control.h"

namespace quorv::host {

inline constexpr const char* kHostUsage =
    "usage: quorv-host --helper PATH [--frames N] [--duration-ms MS] [--control MESSAGE]...\n"
    "                  [--control-after-frames N] [--] [helper encode options...]\n"
    "  MESSAGE: keyframe | invalidate:FIRST:LAST[:GOOD] | ltr | interval:N | bitrate:BPS | qp:N\n";

struct HostOptions {
  std::string helper_path;
  // The host closes the control pipe after this many frames or this much time, whichever comes first.
  std::uint64_t stop_after_frames = 0;  // 0: no frame limit
  std::uint32_t duration_ms = 3000;
  std::vector<encode::EncoderControl> controls;
  std::uint64_t control_after_frames = 0;
  std::vector<std::string> helper_options;
};

std::expected<HostOptions, Error> parse_host_options(const std::vector<std::string>& arguments);

}  // namespace quorv::host
