// The task allocator of the stand-in is the C heap, with a count of the blocks it has out.

#include <atomic>
#include <cstdlib>

#include "platform/com.h"
#include "platform/sim/call_script.h"
#include "platform/sim/com_control.h"

namespace {

std::atomic<std::int64_t> g_live_blocks{0};

}  // namespace

LPVOID CoTaskMemAlloc(SIZE_T cb) {
  if (winsim::detail::OnCall("CoTaskMemAlloc", winsim::kAnyTarget).failed()) return nullptr;
  // A block even for 0 bytes, so that every success can be freed and counted alike.
  void* block = std::malloc(cb == 0 ? 1 : cb);
  if (block != nullptr) g_live_blocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (pv == nullptr) return CoTaskMemAlloc(cb);
  if (cb == 0) {
    CoTaskMemFree(pv);
    return nullptr;
  }
  if (winsim::detail::OnCall("CoTaskMemRealloc", winsim::TargetOf(pv)).failed()) return nullptr;
  return std::realloc(pv, cb);
}

void CoTaskMemFree(LPVOID pv) {
  if (pv == nullptr) return;
  g_live_blocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(pv);
}

namespace winsim {

std::int64_t LiveTaskMemoryBlockCount() {
  return g_live_blocks.load(std::memory_order_relaxed);
}

}  // namespace winsim
