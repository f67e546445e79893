#pragma once

// Test controls of the COM stand-in: counts of what is alive right now, for leak checks. System code never
// includes this header. The calls can be scripted and recorded by name through platform/sim/call_script.h:
// "CoCreateFreeThreadedMarshaler", "CreateErrorInfo", "SetErrorInfo" and "GetErrorInfo" fail with the
// scripted HRESULT; a scripted "RoOriginateErrorW" answers FALSE and originates nothing, as where the call is
// a stub; "SysAllocString", "SysAllocStringLen", "CoTaskMemAlloc" and "CoTaskMemRealloc" fail as when
// memory runs out (null, and a failed realloc leaves the old block alone); "CoCreateInstance" fails with
// the scripted HRESULT, or with winsim::SucceedWithoutObject answers S_OK and no object.

#include <cstdint>

#include "platform/sim/call_script.h"

namespace winsim {

// Error objects made by CreateErrorInfo or RoOriginateErrorW and not yet released, including the ones
// threads hold.
std::int64_t LiveErrorInfoCount();
// Free-threaded marshalers made by CoCreateFreeThreadedMarshaler and not yet released.
std::int64_t LiveFreeThreadedMarshalerCount();
// BSTRs allocated and not yet freed.
std::int64_t LiveBstrCount();
// Task-allocator blocks allocated and not yet freed.
std::int64_t LiveTaskMemoryBlockCount();

}  // namespace winsim
