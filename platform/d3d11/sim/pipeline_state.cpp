/*
 * Clears a released object from every binding of PipelineState, so that no slot keeps a plain
 * pointer to it.
 */
#include "pipeline_state.h"

#include <algorithm>

namespace winsim {
namespace {

template <class Slots>
void ClearSlotsOf(Slots& slots, const void* object) {
  // Compares addresses only, so one template serves each slot array. Every matching slot becomes
  // null, not just the first one.
  std::replace_if(
      slots.begin(), slots.end(), [object](const auto* slot) { return slot == object; }, nullptr);
}

}  // namespace

void PipelineState::Forget(const void* object) {
  if (vertex_shader == object) vertex_shader = nullptr;
  if (pixel_shader == object) pixel_shader = nullptr;
  ClearSlotsOf(pixel_views, object);
  ClearSlotsOf(pixel_samplers, object);
  ClearSlotsOf(pixel_constant_buffers, object);
  ClearSlotsOf(render_targets, object);
}

}  // namespace winsim
