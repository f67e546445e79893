#pragma once

#include <cstddef>
#include <optional>

#include "platform/sim/world.h"

namespace winsim {

// DXGI lists first the adapter, and on it the output, that shows the primary desktop, then the others in
// the world's order. These map DXGI's index to the world's, or nothing past the end.
std::optional<std::size_t> WorldAdapterIndex(const World& world, std::size_t dxgi_index);
std::optional<std::size_t> WorldOutputIndex(const WorldAdapter& adapter, std::size_t dxgi_index);

}  // namespace winsim
