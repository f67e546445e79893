#pragma once

#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/d3d11.h"
#include "shader_bytecode.h"
#include "vulkan_device.h"

namespace winsim {

// What a compiled pipeline depends on. Shaders are named by their process-unique number, so a pipeline
// of released shaders is merely never asked for again.
struct PipelineKey {
  std::uint64_t vertex_shader = 0;
  std::uint64_t pixel_shader = 0;
  VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  // The format of each render target slot, VK_FORMAT_UNDEFINED where none is bound.
  std::array<VkFormat, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> targets{};
  // The order of the cache's map; spelled out, since not every standard library compares arrays with <=>.
  friend bool operator<(const PipelineKey& a, const PipelineKey& b) {
    const auto shaders = [](const PipelineKey& key) {
      return std::tie(key.vertex_shader, key.pixel_shader, key.topology);
    };
    if (shaders(a) != shaders(b)) return shaders(a) < shaders(b);
    return std::lexicographical_compare(a.targets.begin(), a.targets.end(), b.targets.begin(),
                                        b.targets.end());
  }
};

struct CompiledPipeline {
  VkRenderPass render_pass = VK_NULL_HANDLE;
  VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
  std::uint32_t attachment_count = 0;  // render target slots up to the last bound one
};

// The pipeline for `key`, compiled on first use: the first draw of a pipeline costs a compile of its
// shaders for the CPU, which later draws then skip. The pixel shader's inputs are linked to the vertex
// shader's outputs by semantic, as Direct3D links them. Null, with `why`, when that or the compile
// fails. The caller holds the device's mutex.
const CompiledPipeline* FindOrCompilePipeline(VulkanDevice& vulkan, const PipelineKey& key,
                                              const ShaderBytecode& vertex_shader,
                                              const ShaderBytecode& pixel_shader, std::string& why);

// The descriptor layout both stages' resources need, binding by binding.
std::vector<VkDescriptorSetLayoutBinding> ResourceBindings(const ShaderBytecode& vertex_shader,
                                                           const ShaderBytecode& pixel_shader);

}  // namespace winsim
