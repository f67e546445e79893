/*
 * Turns a PipelineKey and a vertex and pixel shader into a Vulkan render pass, descriptor set
 * layout, pipeline layout and graphics pipeline, and keeps them in one function-local static cache
 * keyed by PipelineKey. FindOrCompilePipeline looks the key up, and on a miss Compile does the
 * work. Compile first relinks the pixel shader's input locations to the vertex outputs, then
 * builds the render pass from the bound target formats and the descriptor layout from
 * ResourceBindings, and creates the pipeline with viewport and scissor left dynamic. Shader
 * modules live only for the create call. Entries stay in the cache until static destruction, and
 * the cache has no lock of its own.
 */
#include "pipeline_cache.h"

#include <map>
#include <memory>
#include <optional>

namespace winsim {
namespace {

// Any kind other than constant buffer or sampler, such as kTexture, falls to the default and
// becomes a sampled image.
VkDescriptorType DescriptorTypeOf(spirv::ResourceKind kind) {
  switch (kind) {
    case spirv::ResourceKind::kConstantBuffer:
      return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case spirv::ResourceKind::kSampler:
      return VK_DESCRIPTOR_TYPE_SAMPLER;
    default:
      return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  }
}

// Direct3D matches a pixel shader's inputs to the vertex shader's outputs by semantic; glslang numbers
// each stage's locations in its own declaration order. So the pixel shader's inputs move to the
// locations of the vertex outputs of the same semantic.
std::optional<std::vector<std::uint32_t>> LinkedPixelShader(const ShaderBytecode& vertex_shader,
                                                            const ShaderBytecode& pixel_shader,
                                                            std::string& why) {
  // Keyed by the pixel input's own location, valued by the vertex output's location. For example,
  // a pixel TEXCOORD at 0 and a vertex TEXCOORD at 1 give {0: 1}.
  std::map<std::uint32_t, std::uint32_t> moves;
  for (const spirv::StageVariable& input : pixel_shader.reflection.inputs) {
    const spirv::StageVariable* output = nullptr;
    // Every output is scanned, so if several share the semantic the last one wins. Vertex outputs
    // the pixel shader never reads are simply ignored.
    for (const spirv::StageVariable& candidate : vertex_shader.reflection.outputs) {
      if (candidate.semantic == input.semantic) output = &candidate;
    }
    // A pixel shader with no inputs leaves moves empty, and its SPIR-V comes back with no
    // locations changed.
    if (output == nullptr) {
      why = "the vertex shader writes no " + input.semantic + " that the pixel shader reads";
      return std::nullopt;
    }
    moves[input.location] = output->location;
  }
  return spirv::WithInputLocations(pixel_shader.spirv, moves);
}

VkShaderModule ModuleOf(VkDevice device, const std::vector<std::uint32_t>& words) {
  // codeSize is in bytes, four per SPIR-V word.
  const VkShaderModuleCreateInfo info{.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO,
                                      .codeSize = words.size() * 4,
                                      .pCode = words.data()};
  VkShaderModule module = VK_NULL_HANDLE;
  vkCreateShaderModule(device, &info, nullptr, &module);
  return module;
}

// Color references cover slots 0 to attachment_count-1 so that reference index equals render
// target slot, while attachments lists only bound formats. For targets {A, UNDEFINED, B} and a
// count of 3, attachments holds A and B, and the references are {0, UNUSED, 1}. Initial and final
// layouts are both color-attachment-optimal, so the pass makes no transition and each image must
// already be in that layout.
VkRenderPass RenderPassOf(VkDevice device, const PipelineKey& key, std::uint32_t attachment_count) {
  std::vector<VkAttachmentDescription> attachments;
  std::vector<VkAttachmentReference> references;
  for (std::uint32_t slot = 0; slot < attachment_count; ++slot) {
    if (key.targets[slot] == VK_FORMAT_UNDEFINED) {
      references.push_back({VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED});
      continue;
    }
    // Pixels outside the viewport or the triangles keep what the texture held, so the old content is
    // loaded and the new one stored.
    attachments.push_back({.format = key.targets[slot],
                           .samples = VK_SAMPLE_COUNT_1_BIT,
                           .loadOp = VK_ATTACHMENT_LOAD_OP_LOAD,
                           .storeOp = VK_ATTACHMENT_STORE_OP_STORE,
                           .stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                           .stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE,
                           .initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                           .finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    // Points at the attachment just appended, which is its index among bound targets only.
    references.push_back(
        {static_cast<std::uint32_t>(attachments.size() - 1), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
  }
  const VkSubpassDescription subpass{.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS,
                                     .colorAttachmentCount = attachment_count,
                                     .pColorAttachments = references.data()};
  const VkRenderPassCreateInfo info{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO,
                                    .attachmentCount = static_cast<std::uint32_t>(attachments.size()),
                                    .pAttachments = attachments.data(),
                                    .subpassCount = 1,
                                    .pSubpasses = &subpass};
  VkRenderPass render_pass = VK_NULL_HANDLE;
  vkCreateRenderPass(device, &info, nullptr, &render_pass);
  return render_pass;
}

// Linking runs before any Vulkan object is made, so a semantic mismatch returns with nothing
// created.
std::unique_ptr<CompiledPipeline> Compile(VulkanDevice& vulkan, const PipelineKey& key,
                                          const ShaderBytecode& vertex_shader,
                                          const ShaderBytecode& pixel_shader, std::string& why) {
  const std::optional<std::vector<std::uint32_t>> linked =
      LinkedPixelShader(vertex_shader, pixel_shader, why);
  if (!linked) return nullptr;
  auto compiled = std::make_unique<CompiledPipeline>();
  // The count becomes the highest bound slot plus one. Slots 0 and 2 bound gives 3, and nothing
  // bound gives 0, which makes a subpass with no color attachments.
  for (std::uint32_t slot = 0; slot < key.targets.size(); ++slot) {
    if (key.targets[slot] != VK_FORMAT_UNDEFINED) compiled->attachment_count = slot + 1;
  }
  VkDevice device = vulkan.device;
  compiled->render_pass = RenderPassOf(device, key, compiled->attachment_count);
  // A single descriptor set holds both stages' resources, which matches setLayoutCount = 1 below.
  const std::vector<VkDescriptorSetLayoutBinding> bindings = ResourceBindings(vertex_shader, pixel_shader);
  const VkDescriptorSetLayoutCreateInfo set_info{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO,
                                                 .bindingCount = static_cast<std::uint32_t>(bindings.size()),
                                                 .pBindings = bindings.data()};
  vkCreateDescriptorSetLayout(device, &set_info, nullptr, &compiled->set_layout);
  const VkPipelineLayoutCreateInfo layout_info{.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO,
                                               .setLayoutCount = 1,
                                               .pSetLayouts = &compiled->set_layout};
  vkCreatePipelineLayout(device, &layout_info, nullptr, &compiled->layout);

  const VkShaderModule vertex_module = ModuleOf(device, vertex_shader.spirv);
  // The fragment module uses the relinked words, not pixel_shader.spirv, so its input locations
  // line up with the vertex outputs.
  const VkShaderModule pixel_module = ModuleOf(device, *linked);
  const VkPipelineShaderStageCreateInfo stages[] = {
      {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
       .stage = VK_SHADER_STAGE_VERTEX_BIT,
       .module = vertex_module,
       .pName = vertex_shader.entry_point.c_str()},
      {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
       .stage = VK_SHADER_STAGE_FRAGMENT_BIT,
       .module = pixel_module,
       .pName = pixel_shader.entry_point.c_str()},
  };
  // Declares no vertex bindings or attributes, so no vertex buffer feeds the vertex shader through
  // this pipeline.
  const VkPipelineVertexInputStateCreateInfo vertex_input{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  const VkPipelineInputAssemblyStateCreateInfo input_assembly{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO, .topology = key.topology};
  // Counts without pointers are enough because viewport and scissor are dynamic, so the command
  // buffer must set both before a draw.
  const VkPipelineViewportStateCreateInfo viewport{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO, .viewportCount = 1, .scissorCount = 1};
  // Direct3D's default rasterizer state: solid, no culling, depth clipping on.
  const VkPipelineRasterizationStateCreateInfo rasterization{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO,
      .polygonMode = VK_POLYGON_MODE_FILL,
      .cullMode = VK_CULL_MODE_NONE,
      .frontFace = VK_FRONT_FACE_CLOCKWISE,
      .lineWidth = 1.0f};
  // One sample, matching the VK_SAMPLE_COUNT_1_BIT of every attachment in the render pass.
  const VkPipelineMultisampleStateCreateInfo multisample{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO,
      .rasterizationSamples = VK_SAMPLE_COUNT_1_BIT};
  // Direct3D's default blend state: no blending, every component written.
  const std::vector<VkPipelineColorBlendAttachmentState> blend(
      compiled->attachment_count, VkPipelineColorBlendAttachmentState{
                                      .blendEnable = VK_FALSE,
                                      .colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                                        VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT});
  // blend has one entry per color reference, unused slots included, so its count equals the
  // subpass's colorAttachmentCount.
  const VkPipelineColorBlendStateCreateInfo color_blend{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
      .attachmentCount = compiled->attachment_count,
      .pAttachments = blend.data()};
  // With viewport and scissor dynamic, one pipeline serves every viewport the context sets, and
  // they stay out of PipelineKey.
  const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  const VkPipelineDynamicStateCreateInfo dynamic{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO,
      .dynamicStateCount = 2,
      .pDynamicStates = dynamic_states};
  const VkGraphicsPipelineCreateInfo info{.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
                                          .stageCount = 2,
                                          .pStages = stages,
                                          .pVertexInputState = &vertex_input,
                                          .pInputAssemblyState = &input_assembly,
                                          .pViewportState = &viewport,
                                          .pRasterizationState = &rasterization,
                                          .pMultisampleState = &multisample,
                                          .pColorBlendState = &color_blend,
                                          .pDynamicState = &dynamic,
                                          .layout = compiled->layout,
                                          .renderPass = compiled->render_pass};
  const VkResult result =
      vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &compiled->pipeline);
  // The modules are needed only while the pipeline is created, so they are destroyed whether
  // creation succeeded or not.
  vkDestroyShaderModule(device, vertex_module, nullptr);
  vkDestroyShaderModule(device, pixel_module, nullptr);
  if (result != VK_SUCCESS) {
    // why carries the numeric VkResult.
    why = "vkCreateGraphicsPipelines failed: VkResult " + std::to_string(result);
    return nullptr;
  }
  return compiled;
}

}  // namespace

// Vertex resources come first, then pixel ones. Each reflected resource becomes one descriptor of
// count 1, visible only to the stage that declared it.
std::vector<VkDescriptorSetLayoutBinding> ResourceBindings(const ShaderBytecode& vertex_shader,
                                                           const ShaderBytecode& pixel_shader) {
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (const ShaderBytecode* shader : {&vertex_shader, &pixel_shader}) {
    const VkShaderStageFlags stage =
        shader->stage == ShaderStage::kVertex ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
    for (const spirv::Resource& resource : shader->reflection.resources) {
      bindings.push_back({.binding = resource.binding,
                          .descriptorType = DescriptorTypeOf(resource.kind),
                          .descriptorCount = 1,
                          .stageFlags = stage});
    }
  }
  return bindings;
}

// Pipelines live until the process ends; they are destroyed then so that leak checkers see every
// allocation of the driver's accounted for.
struct PipelineCache {
  VkDevice device = VK_NULL_HANDLE;
  // std::map keeps each CompiledPipeline at a fixed address, so pointers handed out stay valid
  // while the cache lives.
  std::map<PipelineKey, std::unique_ptr<CompiledPipeline>> entries;
  // Runs at static destruction with whatever device the last FindOrCompilePipeline call stored. It
  // destroys each pipeline before the layouts and render pass it was created with.
  ~PipelineCache() {
    for (const auto& [key, compiled] : entries) {
      vkDestroyPipeline(device, compiled->pipeline, nullptr);
      vkDestroyPipelineLayout(device, compiled->layout, nullptr);
      vkDestroyDescriptorSetLayout(device, compiled->set_layout, nullptr);
      vkDestroyRenderPass(device, compiled->render_pass, nullptr);
    }
  }
};

const CompiledPipeline* FindOrCompilePipeline(VulkanDevice& vulkan, const PipelineKey& key,
                                              const ShaderBytecode& vertex_shader,
                                              const ShaderBytecode& pixel_shader, std::string& why) {
  // Built on the first call and kept for the life of the process, so entries survive across calls.
  static PipelineCache cache;
  cache.device = vulkan.device;
  // A hit returns without looking at the shaders and leaves why untouched.
  if (const auto found = cache.entries.find(key); found != cache.entries.end()) return found->second.get();
  std::unique_ptr<CompiledPipeline> compiled = Compile(vulkan, key, vertex_shader, pixel_shader, why);
  // Failures are not cached, so the same key is compiled again on the next call.
  if (!compiled) return nullptr;
  return cache.entries.emplace(key, std::move(compiled)).first->second.get();
}

}  // namespace winsim
