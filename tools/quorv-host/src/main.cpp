// quorv-host: the host service's side of quorv-wgc-helper, and with `camera`, `gamepad` and `hid` of the
// camera library and the gamepad driver, for trying them by hand and in tests.

#include <cstdio>
#include <string>

#include "camera_command.h"
#include "common/process_arguments.h"
#include "gamepad_command.h"
#include "hid_command.h"
#include "host_options.h"
#include "host_run.h"
#include "host_summary.h"
#include "output_file.h"
#include "report_json.h"
#include "status_output.h"

namespace {

constexpr int kHostFailed = 2;

}  // namespace

int main() {
  using namespace quorv::host;
  const auto arguments = quorv::process_arguments();
  if (!arguments.empty() && arguments.front() == "camera")
    return run_camera_command({arguments.begin() + 1, arguments.end()});
  if (!arguments.empty() && arguments.front() == "gamepad")
    return run_gamepad_command({arguments.begin() + 1, arguments.end()});
  if (!arguments.empty() && arguments.front() == "hid")
    return run_hid_command({arguments.begin() + 1, arguments.end()});
  auto options = parse_host_options(arguments);
  if (!options) {
    std::fprintf(stderr, "quorv-host: %s\n%s", options.error().chain().c_str(), kHostUsageHint);
    return kHostFailed;
  }
  if (options->show_help) {
    std::fputs(kHostUsage, stdout);
    return 0;
  }
  StatusOutput status(standard_error_is_console(), options->verbose);
  auto report = run_host(*options, {}, &status);
  if (!report) {
    std::fprintf(stderr, "quorv-host: %s\n", report.error().chain().c_str());
    return kHostFailed;
  }
  std::fputs(summarize(*report).c_str(), stdout);
  if (options->json_path) {
    const std::string json = report_json(*report).dump(2) + "\n";
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    if (auto written = write_whole_file(*options->json_path, bytes); !written) {
      std::fprintf(stderr, "quorv-host: %s\n", written.error().chain().c_str());
      return kHostFailed;
    }
  }
  return host_exit_status(*report);
}
