#pragma once

// Calls a COM method as a caller written in C does: through the interface's method table, with every
// reference argument passed as the pointer it is at the call boundary. This is how a test passes a null
// interface id, which a C caller can do and a C++ caller cannot without binding a reference to null.
// `slot` counts the table's methods from 0 (QueryInterface, AddRef, Release, then the interface's own).

#include <bit>
#include <cstddef>

#include "platform/com.h"

namespace quorv::testing_support {

template <class... Arguments>
HRESULT CallTableSlot(void* interface_pointer, std::size_t slot, Arguments... arguments) {
  using Method = HRESULT(STDMETHODCALLTYPE*)(void*, Arguments...);
  void* const* table = *static_cast<void* const* const*>(interface_pointer);
  return std::bit_cast<Method>(table[slot])(interface_pointer, arguments...);
}

// The interface id a C caller passes as null, typed as REFIID is at the call boundary.
inline constexpr const IID* kNullInterfaceId = nullptr;

}  // namespace quorv::testing_support
