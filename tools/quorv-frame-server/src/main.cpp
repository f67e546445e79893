// quorv-frame-server: plays the system's camera frame server against the camera library, for trying the
// library by hand and in tests.

#include <cstdio>

#include "common/process_arguments.h"
#include "frame_server_options.h"
#include "frame_server_run.h"

namespace {

constexpr int kCallFailed = 1;
constexpr int kBadOption = 2;

}  // namespace

int main() {
  using namespace quorv::frame_server;
  auto options = parse_frame_server_options(quorv::process_arguments());
  if (!options) {
    std::fprintf(stderr, "quorv-frame-server: %s\n%s", options.error().chain().c_str(),
                 kFrameServerUsageHint);
    return kBadOption;
  }
  if (options->show_help) {
    std::fputs(kFrameServerUsage, stdout);
    return 0;
  }
  if (auto ran = run_frame_server(*options, stdout); !ran) {
    std::fprintf(stderr, "quorv-frame-server: %s\n", ran.error().chain().c_str());
    return kCallFailed;
  }
  return 0;
}
