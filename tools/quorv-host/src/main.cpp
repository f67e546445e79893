// quorv-host: the host service's side of quorv-wgc-helper, for trying the helper by hand and in tests.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/process_arguments.h"
#include "host_options.h"
#include "host_run.h"

int main() {
  auto options = quorv::host::parse_host_options(quorv::process_arguments());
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
