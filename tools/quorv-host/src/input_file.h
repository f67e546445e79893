#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/error.h"

namespace quorv::host {

// The whole of a file the host reads; the path is UTF-8.
std::expected<std::vector<std::uint8_t>, Error> read_whole_file(const std::string& path);

}  // namespace quorv::host
