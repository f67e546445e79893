#pragma once

#include "pipeline_state.h"
#include "platform/d3d11.h"

namespace winsim {

// Runs a draw with what `state` binds on the process's Vulkan device and writes what it rendered into
// the planes its render target views name. As on Direct3D, nothing is drawn without both shaders, a
// render target, a viewport and a topology; the draw is synchronous, so the textures hold the picture
// when Draw returns. Draws of the whole process take turns.
void DrawOnGpu(const PipelineState& state, UINT vertex_count, UINT start_vertex);

}  // namespace winsim
