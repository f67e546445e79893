// BSTRs of the stand-in, laid out as Windows lays them out: a 32-bit byte length right before the text and
// a NUL after it. The block starts 8 bytes before the text so that the text keeps the allocator's
// alignment.

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/com.h"
#include "platform/sim/call_script.h"
#include "platform/sim/com_control.h"

namespace {

constexpr std::size_t kHeaderBytes = 8;

std::atomic<std::int64_t> g_live_bstrs{0};

std::byte* block_of(BSTR text) {
  return reinterpret_cast<std::byte*>(text) - kHeaderBytes;
}

BSTR allocate(std::string_view operation, const OLECHAR* source, UINT length) {
  if (winsim::detail::OnCall(operation, winsim::kAnyTarget).failed()) return nullptr;
  const std::size_t text_bytes = std::size_t{length} * sizeof(OLECHAR);
  if (text_bytes > UINT32_MAX) return nullptr;
  auto* block = static_cast<std::byte*>(std::calloc(1, kHeaderBytes + text_bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const auto prefix = static_cast<std::uint32_t>(text_bytes);
  std::memcpy(block + kHeaderBytes - sizeof(prefix), &prefix, sizeof(prefix));
  auto* text = reinterpret_cast<BSTR>(block + kHeaderBytes);
  if (source != nullptr) std::memcpy(text, source, text_bytes);
  g_live_bstrs.fetch_add(1, std::memory_order_relaxed);
  return text;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  UINT length = 0;
  while (psz[length] != OLECHAR{}) ++length;
  return allocate("SysAllocString", psz, length);
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  return allocate("SysAllocStringLen", strIn, ui);
}

void SysFreeString(BSTR bstrString) {
  if (bstrString == nullptr) return;
  g_live_bstrs.fetch_sub(1, std::memory_order_relaxed);
  std::free(block_of(bstrString));
}

UINT SysStringLen(BSTR pbstr) {
  if (pbstr == nullptr) return 0;
  std::uint32_t prefix = 0;
  std::memcpy(&prefix, block_of(pbstr) + kHeaderBytes - sizeof(prefix), sizeof(prefix));
  return static_cast<UINT>(prefix / sizeof(OLECHAR));
}

namespace winsim {

std::int64_t LiveBstrCount() {
  return g_live_bstrs.load(std::memory_order_relaxed);
}

}  // namespace winsim
