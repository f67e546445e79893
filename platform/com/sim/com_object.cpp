#include "platform/sim/com_object.h"

namespace winsim {
namespace {

std::atomic<std::int64_t> live_objects{0};

}  // namespace

std::int64_t LiveComObjectCount() {
  return live_objects.load(std::memory_order_acquire);
}

namespace detail {

void CountComObject(std::int64_t delta) {
  live_objects.fetch_add(delta, std::memory_order_acq_rel);
}

}  // namespace detail
}  // namespace winsim
