#pragma once

#include <string>
#include <vector>

namespace quorv::host {

// `quorv-host gamepad ...`, given the arguments after "gamepad": the process's exit status.
int run_gamepad_command(const std::vector<std::string>& arguments);

}  // namespace quorv::host
