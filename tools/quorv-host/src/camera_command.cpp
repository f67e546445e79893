#include "camera_command.h"

#include <cstdio>

#include "camera_host.h"
#include "camera_options.h"

namespace quorv::host {
namespace {

// As for the helper-driving mode: the host could not run.
constexpr int kCameraFailed = 2;

}  // namespace

int run_camera_command(const std::vector<std::string>& arguments) {
  auto options = parse_camera_options(arguments);
  if (!options) {
    std::fprintf(stderr, "quorv-host camera: %s\n%s", options.error().chain().c_str(), kCameraUsageHint);
    return kCameraFailed;
  }
  if (options->show_help) {
    std::fputs(kCameraUsage, stdout);
    return 0;
  }
  if (auto served = serve_camera(*options, flushed_lines(stdout)); !served) {
    std::fprintf(stderr, "quorv-host camera: %s\n", served.error().chain().c_str());
    return kCameraFailed;
  }
  return 0;
}

}  // namespace quorv::host
