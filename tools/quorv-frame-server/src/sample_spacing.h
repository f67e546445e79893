#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorv::frame_server {

// How far apart the sample times of the samples received are, in the 100-nanosecond units of Media
// Foundation, in the order the samples came.
class SampleSpacing {
 public:
  void add(std::int64_t sample_time);

  // "sample time spacing (100 ns units): min 333333 mean 333333 max 333334"; nullopt before two samples.
  std::optional<std::string> summary() const;

 private:
  std::optional<std::int64_t> first_;
  std::optional<std::int64_t> last_;
  std::uint64_t gaps_ = 0;
  std::int64_t min_ = 0;
  std::int64_t max_ = 0;
};

}  // namespace quorv::frame_server
