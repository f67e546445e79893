/*
 * Maps a DXGI adapter or output index to the world's index. The item that shows the primary
 * desktop moves to the front and the rest keep the world's order; both mappings share
 * primary_first.
 */
#include "dxgi_order.h"

#include <algorithm>
#include <iterator>

namespace winsim {
namespace {

// An adapter counts if any of its outputs is flagged primary; the first such adapter is the one
// moved to the front.
bool holds_primary(const WorldAdapter& adapter) {
  return std::ranges::any_of(adapter.outputs, &WorldOutput::primary);
}

std::optional<std::size_t> primary_first(std::size_t dxgi_index, std::size_t count,
                                         std::optional<std::size_t> primary) {
  if (dxgi_index >= count) return std::nullopt;
  if (!primary) return dxgi_index;
  if (dxgi_index == 0) return *primary;
  // With 4 items and the primary at 2, DXGI 0→2, 1→0, 2→1 and 3→3; an index of 4 or more gives
  // nothing.
  return dxgi_index <= *primary ? dxgi_index - 1 : dxgi_index;
}

template <class Range, class Predicate>
std::optional<std::size_t> index_of(const Range& range, Predicate predicate) {
  const auto found = std::ranges::find_if(range, predicate);
  if (found == std::ranges::end(range)) return std::nullopt;
  return static_cast<std::size_t>(std::distance(std::ranges::begin(range), found));
}

}  // namespace

std::optional<std::size_t> WorldAdapterIndex(const World& world, std::size_t dxgi_index) {
  return primary_first(dxgi_index, world.adapters.size(), index_of(world.adapters, holds_primary));
}

std::optional<std::size_t> WorldOutputIndex(const WorldAdapter& adapter, std::size_t dxgi_index) {
  return primary_first(dxgi_index, adapter.outputs.size(), index_of(adapter.outputs, &WorldOutput::primary));
}

}  // namespace winsim
