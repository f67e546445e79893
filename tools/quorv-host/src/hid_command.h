#pragma once

#include <string>
#include <vector>

namespace quorv::host {

// `quorv-host hid ...`, given the arguments after "hid": the process's exit status.
int run_hid_command(const std::vector<std::string>& arguments);

}  // namespace quorv::host
