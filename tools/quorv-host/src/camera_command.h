#pragma once

#include <string>
#include <vector>

namespace quorv::host {

// `quorv-host camera ...`, given the arguments after "camera": the process's exit status.
int run_camera_command(const std::vector<std::string>& arguments);

}  // namespace quorv::host
