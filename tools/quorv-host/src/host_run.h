#pragma once

#include <platform/win32.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "common/error.h"
#include "control_schedule.h"
#include "host_options.h"
#include "sent_control.h"
#include "status_output.h"
#include "stream_format.h"
#include "stream_stats.h"

namespace quorv::host {

// The host's own exit status when the helper had to be terminated; otherwise it exits with the helper's.
inline constexpr int kHelperDidNotExit = 3;
// The exit code the host gives a helper it terminates.
inline constexpr UINT kTerminatedHelperExitCode = 1;

struct HostReport {
  DWORD helper_exit_status = 0;
  // The helper did not exit within --exit-wait-ms of the control pipe closing and was terminated (its exit
  // status is then kTerminatedHelperExitCode); the wait that passed, in milliseconds.
  std::optional<std::uint32_t> helper_terminated_after_ms;
  std::optional<StreamFormat> format;      // absent when the helper's --codec or --hdr is not valid
  std::optional<std::string> stream_file;  // the --out file as written
  StreamStats stream;
  std::vector<SentControl> controls_sent;
  std::vector<ScheduledControl> controls_not_sent;  // still pending when the control pipe closed
  std::optional<std::string> read_error;     // the frame pipe carried something that is not a frame packet
  std::optional<std::string> control_error;  // a control message could not be written
  std::optional<std::string> output_error;   // the first failure of --out, --png or decoding for it
};

// Starts the helper, reads its frames (into --out and the picture decoder as they come), sends the
// scheduled controls, closes the control pipe when the frame or time limit is reached, drains the frame
// pipe while it waits up to --exit-wait-ms for the helper to exit (terminating it after that) and saves
// the --png picture. A frame pipe that carries something
// other than frame packets is closed at once, so that the helper's writes fail and it exits instead of
// waiting for a reader. Outputs that cannot be set up fail the run before the helper starts.
// What the host exits with after a run: the helper's status, or kHelperDidNotExit.
int host_exit_status(const HostReport& report);

std::expected<HostReport, Error> run_host(const HostOptions& options, const StandardHandles& standard = {},
                                          StatusOutput* status = nullptr);

}  // namespace quorv::host
