// quorv-wgc-helper: started by the host service with two inherited pipe handles; captures the desktop,
// encodes it and streams the frames until the host closes the control pipe.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/process_arguments.h"
#include "quorv-wgc-helper/helper_main.h"
#include "windows/session/capture_session.h"

int main() {
  using quorv::capture::CaptureSessionConfig;
  using quorv::capture::CaptureTarget;
  const int status = quorv::helper::helper_main(
      quorv::process_arguments(), [](CaptureSessionConfig config, CaptureTarget target) {
        return quorv::capture::start_capture_session(std::move(config), std::move(target));
      });
  // The control reader thread is never joined and may still be blocked reading its pipe, and a thread
  // of a failed start may still be closing its handle: end the process without running static
  // destructors under them. Log lines are written through as they happen; only stdio needs a flush.
  std::fflush(nullptr);
  std::_Exit(status);
}
