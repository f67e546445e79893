#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "control_schedule.h"

namespace quorv::host {

inline constexpr const char* kHostUsage =
    "usage: quorv-host --helper PATH [options] [--] [helper options...]\n"
    "       quorv-host camera --formats LIST [options]   (the camera's side: quorv-host camera --help)\n"
    "       quorv-host gamepad [options]   (the gamepad bus's host side: quorv-host gamepad --help)\n"
    "\n"
    "Starts the helper with two inherited pipes, reads its frame packets, sends scheduled control messages,\n"
    "closes the control pipe after N frames or MS milliseconds and prints a summary. The exit status is the\n"
    "helper's; 2 when the host itself could not run; 3 when the helper did not exit in time and was\n"
    "terminated.\n"
    "\n"
    "  --helper PATH             the helper program\n"
    "  --frames N                stop after N frames (default: no frame limit)\n"
    "  --duration-ms MS          stop after MS milliseconds (default 3000)\n"
    "  --control-at WHEN:MESSAGE send MESSAGE once WHEN is reached (repeatable): FRAME, after the host\n"
    "                            received that many frames (0: at the start), or MSms, that long after the\n"
    "                            first frame\n"
    "  --env NAME=VALUE          set a variable in the helper's environment only (repeatable)\n"
    "  --out FILE                write the stream to FILE: Annex B for H.264 and H.265, the low-overhead\n"
    "                            OBU format for AV1; a FILE without extension gets .h264, .h265 or .obu\n"
    "  --png FILE                save the last decoded picture as PNG (HDR pictures as coded, not\n"
    "                            tone-mapped)\n"
    "  --json FILE               write the summary and every frame's record as JSON\n"
    "  --exit-wait-ms MS         how long the helper may take to exit once the control pipe is closed\n"
    "                            (default 10000); after that it is terminated and the host exits with 3\n"
    "  --verbose                 report every control message on stderr as it is sent\n"
    "  --help                    show this text\n"
    "\n"
    "  MESSAGE: keyframe | invalidate:FIRST:LAST[:GOOD] | ltr | interval:N | bitrate:BPS | qp:N\n"
    "  Any other --name value pair, and everything after -- or after the first word that is not an option,\n"
    "  goes to the helper (--codec h264 --width 1280 --height 720 --fps 30 ...).\n";

inline constexpr const char* kHostUsageHint = "run 'quorv-host --help' for the options\n";

struct EnvironmentSetting {
  std::string name;
  std::string value;
  friend bool operator==(const EnvironmentSetting&, const EnvironmentSetting&) = default;
};

struct HostOptions {
  bool show_help = false;
  std::string helper_path;
  // The host closes the control pipe after this many frames or this much time, whichever comes first.
  std::uint64_t stop_after_frames = 0;  // 0: no frame limit
  std::uint32_t duration_ms = 3000;
  // How long the helper may take to finish after the control pipe is closed before it is terminated: a
  // helper that hangs must not hang the host too.
  std::uint32_t exit_wait_ms = 10000;
  std::vector<ScheduledControl> controls;
  std::vector<EnvironmentSetting> environment;
  std::optional<std::string> stream_path;
  std::optional<std::string> png_path;
  std::optional<std::string> json_path;
  bool verbose = false;
  std::vector<std::string> helper_options;
};

std::expected<HostOptions, Error> parse_host_options(const std::vector<std::string>& arguments);

}  // namespace quorv::host
