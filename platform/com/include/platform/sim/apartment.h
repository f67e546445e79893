#pragma once

// What other stand-in areas ask of the COM apartments. System code never includes this header.

namespace winsim::detail {

// True when the calling thread has joined an apartment, or some thread of the process holds the
// multithreaded one, which makes every other thread an implicit member of it.
bool ThreadCanUseApartment();

}  // namespace winsim::detail
