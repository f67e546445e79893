#include "quorv-wgc-helper/helper_main.h"

#include <platform/owned_handle.h>
#include <platform/win32.h>

#include <cstdio>
#include <string>
#include <utility>

#include "common/logging.h"
#include "common/system_error.h"
#include "wgc_ipc/helper_options.h"
#include "wgc_ipc/recorder.h"

namespace quorv::helper {
namespace {

spdlog::logger& log() {
  return logging::logger("quorv_wgc_helper");
}

// Opens the log file for writing, truncating it, and lets other processes read, write or delete it
// while the helper runs.
OwnedHandle create_log_file(const std::string& path) {
  auto wide = to_wide(path);
  if (!wide) return OwnedHandle();
  return OwnedHandle(CreateFileW(wide->c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void install_logging(const std::vector<std::string>& arguments) {
  const auto filter = logging::LogFilter::from_environment();
  if (auto path = wgc_ipc::find_log_file(arguments)) {
    if (OwnedHandle file = create_log_file(*path)) {
      logging::install_file(filter, std::move(file));
      log().info("quorv-wgc-helper starting log_path={}", *path);
      return;
    }
  }
  // A log file that cannot be created is not reported: the console is the fallback.
  logging::install_console(filter, logging::colours_from_environment());
  log().info("quorv-wgc-helper starting");
}

}  // namespace

std::string format_error_report(const Error& error) {
  std::string text = "Error: " + error.text() + "\n";
  const auto causes = error.cause_texts();
  if (!causes.empty()) {
    text += "\nCaused by:\n";
    for (std::size_t k = 0; k < causes.size(); ++k) {
      text += causes.size() == 1 ? "    " + causes[k] + "\n"
                                 : "    " + std::to_string(k) + ": " + causes[k] + "\n";
    }
  }
  return text;
}

int helper_main(const std::vector<std::string>& arguments, const capture::CaptureSessionStarter& start) {
  install_logging(arguments);
  auto options = wgc_ipc::parse_helper_options(arguments);
  auto result =
      options ? wgc_ipc::run_recorder(std::move(*options), start) : std::unexpected(options.error());
  if (!result) {
    log().error("quorv-wgc-helper failed: {}", result.error().chain());
    std::fputs(format_error_report(result.error()).c_str(), stderr);
    std::fflush(stderr);
    return 1;
  }
  return 0;
}

}  // namespace quorv::helper
