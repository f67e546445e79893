#pragma once

#include <functional>

namespace winsim {

// The standard work queue that asynchronous callbacks run on: one thread of its own, started with the
// first item, running items in the order they were put.
void PutWorkItem(std::function<void()> item);

}  // namespace winsim
