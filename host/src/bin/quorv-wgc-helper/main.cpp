// quorv-wgc-helper: started by the host service with two inherited pipe handles; captures the desktop,
// encodes it and streams the frames until the host closes the control pipe.

#include <platform/win32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/system_error.h"
#include "quorv-wgc-helper/helper_main.h"
#include "windows/session/capture_session.h"

namespace {

// The arguments after the program name, from the process's UTF-16 command line so that paths outside
// the ANSI code page survive.
std::vector<std::string> command_line_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int k = 1; k < count; ++k) {
    auto text = quorv::to_utf8(wide[k]);
    arguments.push_back(text ? *text : std::string());
  }
  LocalFree(wide);
  return arguments;
}

}  // namespace

int main() {
  const int status =
      quorv::helper::helper_main(command_line_arguments(), &quorv::capture::start_capture_session);
  // The control reader thread is never joined and may still be blocked reading its pipe, and a thread
  // of a failed start may still be closing its handle: end the process without running static
  // destructors under them. Log lines are written through as they happen; only stdio needs a flush.
  std::fflush(nullptr);
  std::_Exit(status);
}
