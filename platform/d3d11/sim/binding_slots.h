#pragma once

// Where Direct3D's register slots land among Vulkan bindings. HLSL numbers constant buffers (b),
// samplers (s) and textures (t) separately and per stage, while a Vulkan descriptor set has one
// numbering; the compiler shifts each kind and stage into its own range, and the draw finds a slot
// again by subtracting.

#include <cstdint>

#include "shader_bytecode.h"

namespace winsim {

inline constexpr std::uint32_t kConstantBufferBindingBase = 0;  // 14 slots
inline constexpr std::uint32_t kSamplerBindingBase = 16;        // 16 slots
inline constexpr std::uint32_t kTextureBindingBase = 32;        // 128 slots
inline constexpr std::uint32_t kVertexStageBindingBase = 256;

inline std::uint32_t StageBindingBase(ShaderStage stage) {
  return stage == ShaderStage::kVertex ? kVertexStageBindingBase : 0;
}

inline std::uint32_t KindBindingBase(spirv::ResourceKind kind) {
  switch (kind) {
    case spirv::ResourceKind::kConstantBuffer:
      return kConstantBufferBindingBase;
    case spirv::ResourceKind::kSampler:
      return kSamplerBindingBase;
    default:
      return kTextureBindingBase;
  }
}

// The Direct3D slot (register number) of a resource of a stage's shader.
inline std::uint32_t SlotOf(ShaderStage stage, const spirv::Resource& resource) {
  return resource.binding - StageBindingBase(stage) - KindBindingBase(resource.kind);
}

}  // namespace winsim
