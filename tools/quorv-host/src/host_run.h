#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "child_process.h"
#include "common/error.h"
#include "host_options.h"

namespace quorv::host {

struct HostReport {
  DWORD helper_exit_status = 0;
  std::uint64_t frames = 0;
  std::uint64_t keyframes = 0;
  std::uint64_t payload_bytes = 0;
  std::uint64_t controls_sent = 0;
  std::optional<std::uint64_t> last_frame_index;
  std::uint32_t last_capabilities = 0;
  std::optional<std::string> read_error;     // the frame pipe carried something that is not a frame packet
  std::optional<std::string> control_error;  // a control message could not be written
};

// Starts the helper, reads its frames, sends the scripted controls, closes the control pipe when the
// frame or time limit is reached, drains the frame pipe and waits for the helper to exit. A frame pipe
// that carries something other than frame packets is closed at once, so that the helper's writes fail
// and it exits instead of waiting for a reader.
std::expected<HostReport, Error> run_host(const HostOptions& options, const StandardHandles& standard = {});

std::string summarize(const HostReport& report);

}  // namespace quorv::host
