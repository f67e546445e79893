#pragma once

// Whether an interface id that arrived as REFIID is null. At the call boundary the id is a pointer, and a
// caller written in C (or across a DLL boundary) can pass null, which COM answers with E_POINTER. C++ sees
// a reference, and the compiler may take `&riid == nullptr` to be false and drop the test; reading the
// address back through a volatile keeps the comparison.

#include "platform/com.h"

namespace quorv::com {

inline bool IsNullInterfaceId(REFIID riid) {
  const IID* volatile address = &riid;
  return address == nullptr;
}

}  // namespace quorv::com
