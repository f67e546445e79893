#pragma once

#include <array>
#include <vector>

#include "platform/d3d11.h"
#include "stand_in_buffer.h"
#include "stand_in_sampler.h"
#include "stand_in_shaders.h"
#include "stand_in_views.h"

namespace winsim {

// What the immediate context has bound, as plain pointers (pipeline_unbinding.h says why).
struct PipelineState {
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  StandInVertexShader* vertex_shader = nullptr;
  StandInPixelShader* pixel_shader = nullptr;
  std::array<StandInShaderResourceView*, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT> pixel_views{};
  std::array<StandInSamplerState*, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT> pixel_samplers{};
  std::array<StandInBuffer*, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT> pixel_constant_buffers{};
  std::array<StandInRenderTargetView*, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> render_targets{};
  std::vector<D3D11_VIEWPORT> viewports;

  // Clears every slot that holds `object`.
  void Forget(const void* object);
};

}  // namespace winsim
