#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kmdf_test {

// Waits for something another thread makes true; false if it never happens in a long time.
inline bool eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace kmdf_test
