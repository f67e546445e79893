#include "windows_d3d11va_decoder/picture_delivery.h"

#include <limits>

namespace quorv::decode {

LONGLONG microseconds_to_100ns(std::uint64_t us) {
  constexpr auto kMax = std::numeric_limits<LONGLONG>::max();
  return us > static_cast<std::uint64_t>(kMax / 10) ? kMax : static_cast<LONGLONG>(us * 10);
}

LONGLONG DeliveryContext::sample_time(std::uint64_t us) {
  if (!first_output_us) first_output_us = us;
  const std::uint64_t delta_us = us > *first_output_us ? us - *first_output_us : 0;
  const LONGLONG delta = microseconds_to_100ns(delta_us);
  constexpr auto kMax = std::numeric_limits<LONGLONG>::max();
  return base_time > kMax - delta ? kMax : base_time + delta;
}

}  // namespace quorv::decode
