#pragma once

#include <platform/win32.h>

#include <expected>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/system_error.h"
#include "host_options.h"

namespace quorv::host {

// `current` (NAME=VALUE strings) with every setting applied: a setting replaces the variable of the same
// name, compared without regard to ASCII case as Windows compares names, or is added. The result is a
// CREATE_UNICODE_ENVIRONMENT block, sorted by name as Windows expects of one, ended by an empty string.
std::expected<std::vector<WCHAR>, Error> merge_environment(std::vector<WideString> current,
                                                           const std::vector<EnvironmentSetting>& settings);

// This process's environment with the settings applied, for the helper's CreateProcessW.
std::expected<std::vector<WCHAR>, Error> environment_block_with(
    const std::vector<EnvironmentSetting>& settings);

}  // namespace quorv::host
