#include "sample_spacing.h"

#include <algorithm>

namespace quorv::frame_server {

void SampleSpacing::add(std::int64_t sample_time) {
  if (!first_) first_ = sample_time;
  if (last_) {
    const std::int64_t gap = sample_time - *last_;
    min_ = gaps_ == 0 ? gap : std::min(min_, gap);
    max_ = gaps_ == 0 ? gap : std::max(max_, gap);
    ++gaps_;
  }
  last_ = sample_time;
}

std::optional<std::string> SampleSpacing::summary() const {
  if (gaps_ == 0) return std::nullopt;
  // From the ends alone: the gaps add up to the distance between the first and the last.
  const std::int64_t mean = (*last_ - *first_) / static_cast<std::int64_t>(gaps_);
  return "sample time spacing (100 ns units): min " + std::to_string(min_) + " mean " + std::to_string(mean) +
         " max " + std::to_string(max_);
}

}  // namespace quorv::frame_server
