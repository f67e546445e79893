#pragma once

// Zero-filled memory aligned as the kernel's pool allocations are (16 bytes on x64). Value-initialising
// an array of max_align_t would not do: its long double members leave padding bytes unwritten.

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace winsim::kmdf::detail {

inline constexpr std::align_val_t kPoolAlignment{16};

struct PoolDeleter {
  void operator()(std::byte* block) const { ::operator delete[](block, kPoolAlignment); }
};
using ZeroedBlock = std::unique_ptr<std::byte[], PoolDeleter>;

inline ZeroedBlock make_zeroed_block(size_t size) {
  const size_t allocated = size == 0 ? 1 : size;
  ZeroedBlock block(static_cast<std::byte*>(::operator new[](allocated, kPoolAlignment)));
  std::memset(block.get(), 0, allocated);
  return block;
}

}  // namespace winsim::kmdf::detail
