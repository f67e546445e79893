#pragma once

// The callbacks a sample driver ran, in order, for its tests to read; any thread may record.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kmdf_test {

class EventLog {
 public:
  void record(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  // What was recorded since the last take.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

}  // namespace kmdf_test
