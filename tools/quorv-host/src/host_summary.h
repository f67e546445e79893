#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_run.h"

namespace quorv::host {

// The names of the flags set in a frame packet's capability word, as EncoderCapabilities calls them.
std::vector<std::string> capability_names(std::uint32_t word);

// The report as the lines the host prints at the end of a run.
std::string summarize(const HostReport& report);

}  // namespace quorv::host
