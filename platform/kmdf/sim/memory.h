#pragma once

#include <memory>

#include "object.h"
#include "zeroed_block.h"

namespace winsim::kmdf::detail {

// A buffer with its size: one the object owns (WdfMemoryCreate), or a request's buffer lent to it.
class Memory final : public Object {
 public:
  explicit Memory(size_t size);
  Memory(void* buffer, size_t size);

  void* buffer() const { return buffer_; }
  size_t size() const { return size_; }
  bool driver_may_delete() const override { return owned_ != nullptr; }

 private:
  ZeroedBlock owned_;
  void* buffer_;
  size_t size_;
};

}  // namespace winsim::kmdf::detail
