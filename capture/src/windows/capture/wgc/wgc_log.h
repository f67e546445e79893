#pragma once

#include <spdlog/logger.h>

#include "common/logging.h"

namespace quorv::capture {

inline spdlog::logger& wgc_log() {
  return logging::logger("quorv_capture::windows::capture::wgc");
}

}  // namespace quorv::capture
