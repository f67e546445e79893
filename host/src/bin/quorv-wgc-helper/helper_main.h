#pragma once

#include <string>
#include <vector>

#include "windows/session/capture_session.h"

namespace quorv::helper {

// The helper from start to exit status: logging, command line, recorder, error report. Takes the
// arguments after the program name; returns the process exit status.
int helper_main(const std::vector<std::string>& arguments, const capture::CaptureSessionStarter& start);

}  // namespace quorv::helper
