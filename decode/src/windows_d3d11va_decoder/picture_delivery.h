#pragma once

// Where a decoder puts the pictures it produces, and the clock of the connection they belong to: the first
// picture of a connection is stamped with the time the connection began, later ones keep the spacing of
// their own times.

#include <platform/com.h>
#include <platform/mf.h>

#include <cstdint>
#include <expected>
#include <optional>

#include "common/error.h"

namespace quorv::decode {

class PictureSink {
 public:
  // `time` and `duration` in 100 ns units.
  virtual std::expected<void, Error> deliver(IMFSample* sample, LONGLONG time, LONGLONG duration) = 0;

 protected:
  ~PictureSink() = default;
};

// One per connection, shared with nothing else.
struct DeliveryContext {
  // MFGetSystemTime when the connection's stream header was accepted.
  LONGLONG base_time = 0;
  // The first picture's time in microseconds, once there was one.
  std::optional<std::uint64_t> first_output_us;
  PictureSink& sink;

  // The sample time of a picture whose own time is `us` microseconds: base time plus the distance from the
  // first picture (0 for an earlier one), saturating rather than wrapping.
  LONGLONG sample_time(std::uint64_t us);
};

// Microseconds to 100 ns units, saturating at the largest LONGLONG.
LONGLONG microseconds_to_100ns(std::uint64_t us);

}  // namespace quorv::decode
