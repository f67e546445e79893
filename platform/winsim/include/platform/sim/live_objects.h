#pragma once

// Live-object counts per stand-in type, for leak checks in tests: a stand-in class derives from
// LiveCounted<Self>, and LiveCount<Self>() says how many exist right now.

#include <atomic>
#include <cstdint>

namespace winsim {

template <class Counted>
class LiveCounted {
 public:
  static std::int64_t Live() { return live_.load(std::memory_order_acquire); }

 protected:
  LiveCounted() { live_.fetch_add(1, std::memory_order_acq_rel); }
  LiveCounted(const LiveCounted&) { live_.fetch_add(1, std::memory_order_acq_rel); }
  LiveCounted& operator=(const LiveCounted&) = default;
  ~LiveCounted() { live_.fetch_sub(1, std::memory_order_acq_rel); }

 private:
  static inline std::atomic<std::int64_t> live_{0};
};

template <class Counted>
std::int64_t LiveCount() {
  return LiveCounted<Counted>::Live();
}

}  // namespace winsim
