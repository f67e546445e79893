// quorv-host: the host service's side of quorv-wgc-helper, for trying the helper by hand and in tests.

#include <platform/win32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/system_error.h"
#include "host_options.h"
#include "host_run.h"

namespace {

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
  auto options = quorv::host::parse_host_options(command_line_arguments());
  if (!options) {
    std::fprintf(stderr, "quorv-host: %s\n%s", options.error().chain().c_str(), quorv::host::kHostUsage);
    return 2;
  }
  auto report = quorv::host::run_host(*options);
  if (!report) {
    std::fprintf(stderr, "quorv-host: %s\n", report.error().chain().c_str());
    return 2;
  }
  std::fputs(quorv::host::summarize(*report).c_str(), stdout);
  return static_cast<int>(report->helper_exit_status);
}
