#pragma once

#include <platform/owned_handle.h>

#include <spdlog/logger.h>

#include <string_view>

#include "common/log_filter.h"

namespace quorv::logging {

// True unless NO_COLOR is set to a non-empty value.
bool colours_from_environment();

// Installs the process's one log output. Loggers made before and after installation all follow the
// filter and write to the output installed last.
void install_console(const LogFilter& filter, bool colours);
// Writes to an open file handle, without colours. The output keeps the handle until another output is
// installed.
void install_file(const LogFilter& filter, OwnedHandle file);

// The logger of a target (a module path such as "quorv_capture::wgc_ipc"), created on first use.
spdlog::logger& logger(std::string_view target);

}  // namespace quorv::logging
