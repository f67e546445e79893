// A control payload straight from the host, without the pipe.

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorv::fuzz::check_control_message(std::span(data, size));
  return 0;
}
