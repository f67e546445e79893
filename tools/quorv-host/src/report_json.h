#pragma once

#include <nlohmann/json.hpp>

#include "host_run.h"

namespace quorv::host {

// The facts of the summary, and every frame's record, for programs that check a run.
nlohmann::json report_json(const HostReport& report);

}  // namespace quorv::host
