#pragma once

#include <string>
#include <vector>

#include "common/error.h"
#include "windows/session/capture_session.h"

namespace quorv::helper {

// The standard-error report of a failed run: "Error: " and the message, then the causes, if any.
std::string format_error_report(const Error& error);

// The helper from start to exit status: logging, command line, recorder, error report. Takes the
// arguments after the program name; returns the process exit status.
int helper_main(const std::vector<std::string>& arguments, const capture::CaptureSessionStarter& start);

}  // namespace quorv::helper
