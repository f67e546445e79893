/*
 * Runs one Direct3D-style draw on a shared Vulkan device. DrawOnGpu first checks that the state
 * can draw at all and builds a PipelineKey from the shader ids, the topology and each bound
 * target's format. It then locks the device, finds or compiles the pipeline and hands everything
 * to Run. Run records one command buffer that uploads render targets and bound textures from their
 * CPU planes, fills a descriptor set, draws, and copies the targets into host buffers. It then
 * submits the buffer, waits on a fence and writes the pixels back into the textures. Any failure
 * comes back as a message that ReportOnce prints, because Draw has no way to return an error.
 */
#include "gpu_draw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "binding_slots.h"
#include "draw_resources.h"
#include "pipeline_cache.h"
#include "vulkan_device.h"
#include "vulkan_formats.h"

namespace winsim {
namespace {

// Only the five plain list and strip topologies map to Vulkan; any other value, such as an
// undefined topology, gives nullopt, and DrawOnGpu then skips the draw.
std::optional<VkPrimitiveTopology> TopologyOf(D3D11_PRIMITIVE_TOPOLOGY topology) {
  switch (topology) {
    case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
      return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
      return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
      return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
      return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
      return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    default:
      return std::nullopt;
  }
}

// The sampler Direct3D uses in a slot where none is bound.
constexpr D3D11_SAMPLER_DESC kDefaultSampler{.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                             .AddressU = D3D11_TEXTURE_ADDRESS_CLAMP,
                                             .AddressV = D3D11_TEXTURE_ADDRESS_CLAMP,
                                             .AddressW = D3D11_TEXTURE_ADDRESS_CLAMP,
                                             .MipLODBias = 0,
                                             .MaxAnisotropy = 1,
                                             .ComparisonFunc = D3D11_COMPARISON_NEVER,
                                             .BorderColor = {1, 1, 1, 1},
                                             .MinLOD = -D3D11_FLOAT32_MAX,
                                             .MaxLOD = D3D11_FLOAT32_MAX};

// A single barrier covers mip 0 of the first `layers` layers of the color aspect. It uses
// all-commands stages and broad memory masks, so any earlier write is ordered before any later
// read or write without naming the exact stages.
void Transition(VkCommandBuffer commands, VkImage image, std::uint32_t layers, VkImageLayout from,
                VkImageLayout to) {
  const VkImageMemoryBarrier barrier{.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
                                     .srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT,
                                     .dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT,
                                     .oldLayout = from,
                                     .newLayout = to,
                                     .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                     .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                     .image = image,
                                     .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers}};
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                       nullptr, 0, nullptr, 1, &barrier);
}

// Copies between a host buffer holding `layers` planes back to back and the image's layers.
std::vector<VkBufferImageCopy> PlaneCopies(const ViewedPlanes& planes, std::uint32_t layers) {
  std::vector<VkBufferImageCopy> copies;
  // Layer n sits at plane_bytes * n in the buffer: with row_bytes 256 and height 4, a plane is
  // 1024 bytes and layer 2 starts at offset 2048.
  const VkDeviceSize plane_bytes = VkDeviceSize{planes.layout.row_bytes} * planes.layout.height;
  for (std::uint32_t layer = 0; layer < layers; ++layer) {
    copies.push_back({.bufferOffset = plane_bytes * layer,
                      .imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, layer, 1},
                      .imageExtent = {planes.layout.width, planes.layout.height, 1}});
  }
  return copies;
}

// A texture plane's bytes in a host buffer, copied into an image by `commands`, which leaves the image
// in `layout`.
template <class View>
std::optional<Image> Upload(DrawResources& resources, VkCommandBuffer commands, const View& view,
                            std::uint32_t layers, VkImageUsageFlags usage, VkImageViewType view_type,
                            VkImageLayout layout) {
  const ViewedPlanes& planes = view.planes();
  const std::size_t plane_bytes = std::size_t{planes.layout.row_bytes} * planes.layout.height;
  // Both allocations are attempted before either is checked, and if either fails the whole upload
  // returns nullopt.
  const std::optional<HostBuffer> staging =
      resources.MakeHostBuffer(plane_bytes * layers, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  const std::optional<Image> image = resources.MakeImage({.format = VulkanFormatOf(planes.format),
                                                          .width = planes.layout.width,
                                                          .height = planes.layout.height,
                                                          .layers = layers,
                                                          .usage = usage,
                                                          .view_type = view_type});
  if (!staging || !image) return std::nullopt;
  for (std::uint32_t layer = 0; layer < layers; ++layer) {
    // The texture's bytes are read while commands are being recorded, so the image gets the
    // contents the texture held at this call, not at submit time.
    view.texture()->ReadPlaneInto(planes.first_slice + layer, planes.layout,
                                  staging->bytes + plane_bytes * layer);
  }
  // An UNDEFINED old layout lets the driver discard the old contents, which is fine because the
  // copy below overwrites every layer it covers.
  Transition(commands, image->image, layers, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  const std::vector<VkBufferImageCopy> copies = PlaneCopies(planes, layers);
  vkCmdCopyBufferToImage(commands, staging->buffer, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                         static_cast<std::uint32_t>(copies.size()), copies.data());
  Transition(commands, image->image, layers, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, layout);
  return image;
}

// A draw that cannot run says why on stderr, once in a row, since Draw cannot tell its caller.
void ReportOnce(const std::string& why) {
  // The mutex and the last message are shared by every draw in the process. Only back-to-back
  // repeats are suppressed: the messages A, A, B, A print as A, B, A.
  static std::mutex mutex;
  static std::string last;
  std::lock_guard lock(mutex);
  if (why == last) return;
  last = why;
  std::fprintf(stderr, "Direct3D 11 stand-in: draw skipped: %s\n", why.c_str());
}

// Holds what the readback needs for one bound target: the view whose planes get the result, the
// image drawn into, and the host buffer it is copied into.
struct RenderTarget {
  const StandInRenderTargetView* view;
  Image image;
  HostBuffer readback;
};

// Everything of one draw but the checks: returns why it could not draw, or nothing.
std::optional<std::string> Run(VulkanDevice& vulkan, const PipelineState& state,
                               const CompiledPipeline& pipeline, const ShaderBytecode& vertex_shader,
                               const ShaderBytecode& pixel_shader, UINT vertex_count, UINT start_vertex) {
  VkDevice device = vulkan.device;
  DrawResources resources(vulkan);
  const VkCommandBufferAllocateInfo allocate{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                             .commandPool = vulkan.command_pool,
                                             .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
                                             .commandBufferCount = 1};
  // The command buffer handle is stored in `resources`, which keeps the per-draw handles (command
  // buffer, descriptor pool, framebuffer, fence) of this draw.
  if (vkAllocateCommandBuffers(device, &allocate, &resources.commands()) != VK_SUCCESS)
    return "no command buffer";
  VkCommandBuffer commands = resources.commands();
  const VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                       .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
  vkBeginCommandBuffer(commands, &begin);

  // Render targets start with what their planes hold.
  std::vector<RenderTarget> targets;
  std::vector<VkImageView> attachments;
  // Both start at UINT32_MAX so the min over targets picks the smallest: targets of 640x480 and
  // 320x240 give 320x240. DrawOnGpu only calls Run when at least one target is bound, so neither
  // value stays at the maximum.
  std::uint32_t width = UINT32_MAX, height = UINT32_MAX;
  for (const StandInRenderTargetView* view : state.render_targets) {
    if (view == nullptr) continue;
    const ViewedPlanes& planes = view->planes();
    // Each target is uploaded with its current pixels, so a draw changes only the pixels it
    // covers. TRANSFER_SRC usage is added for the copy back after the render pass.
    const std::optional<Image> image = Upload(
        resources, commands, *view, 1, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
        VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    const std::optional<HostBuffer> readback = resources.MakeHostBuffer(
        VkDeviceSize{planes.layout.row_bytes} * planes.layout.height, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    // Returning here leaves every texture untouched, because pixels are only written back after
    // the fence has signalled.
    if (!image || !readback) return "out of memory for a render target";
    targets.push_back({view, *image, *readback});
    attachments.push_back(image->view);
    width = std::min(width, planes.layout.width);
    height = std::min(height, planes.layout.height);
  }

  // Resources by binding; slots the context leaves empty read as zeros, as in Direct3D.
  const std::vector<VkDescriptorSetLayoutBinding> bindings = ResourceBindings(vertex_shader, pixel_shader);
  // Both info arrays are sized once, up front, because every write keeps a pointer into them;
  // growing either vector later would move its elements and leave those pointers dangling.
  std::vector<VkDescriptorImageInfo> image_infos(bindings.size());
  std::vector<VkDescriptorBufferInfo> buffer_infos(bindings.size());
  std::vector<VkWriteDescriptorSet> writes;
  std::size_t index = 0;
  for (const ShaderBytecode* shader : {&vertex_shader, &pixel_shader}) {
    // The state only holds pixel-stage slots, so each vertex shader resource gets the empty-slot
    // default: a zero texture, the default sampler or a zeroed buffer.
    const bool pixel = shader->stage == ShaderStage::kPixel;
    for (const spirv::Resource& resource : shader->reflection.resources) {
      const std::uint32_t slot = SlotOf(shader->stage, resource);
      VkWriteDescriptorSet write{.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
                                 .dstBinding = resource.binding,
                                 .descriptorCount = 1,
                                 .descriptorType = bindings[index].descriptorType};
      if (resource.kind == spirv::ResourceKind::kTexture) {
        const StandInShaderResourceView* view =
            pixel && slot < state.pixel_views.size() ? state.pixel_views[slot] : nullptr;
        // An arrayed resource gets a 2D_ARRAY view holding all slice_count slices of the bound
        // view; otherwise only the view's first slice is uploaded.
        const VkImageViewType type = resource.arrayed ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
        std::optional<Image> image;
        if (view != nullptr) {
          const std::uint32_t layers = resource.arrayed ? view->planes().slice_count : 1;
          image = Upload(resources, commands, *view, layers, VK_IMAGE_USAGE_SAMPLED_BIT, type,
                         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        } else {
          // An empty texture slot is a 1x1 RGBA8 image cleared to zero, so sampling it returns
          // zeros.
          image = resources.MakeImage({.format = VK_FORMAT_R8G8B8A8_UNORM,
                                       .width = 1,
                                       .height = 1,
                                       .layers = 1,
                                       .usage = VK_IMAGE_USAGE_SAMPLED_BIT,
                                       .view_type = type});
          if (image) {
            const VkClearColorValue zero{};
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            Transition(commands, image->image, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            vkCmdClearColorImage(commands, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1,
                                 &range);
            Transition(commands, image->image, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
          }
        }
        if (!image) return "out of memory for a shader resource";
        image_infos[index] = {.imageView = image->view,
                              .imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        write.pImageInfo = &image_infos[index];
      } else if (resource.kind == spirv::ResourceKind::kSampler) {
        const StandInSamplerState* sampler =
            pixel && slot < state.pixel_samplers.size() ? state.pixel_samplers[slot] : nullptr;
        // A bound sampler uses its own description; an empty slot uses kDefaultSampler.
        image_infos[index] = {
            .sampler = resources.MakeSampler(sampler != nullptr ? sampler->desc() : kDefaultSampler)};
        write.pImageInfo = &image_infos[index];
      } else {
        const StandInBuffer* buffer = pixel && slot < state.pixel_constant_buffers.size()
                                          ? state.pixel_constant_buffers[slot]
                                          : nullptr;
        // The uniform buffer has the size the shader declares, whatever the bound buffer's size.
        // With 64 declared bytes, a 48-byte buffer leaves the last 16 zero, and a 128-byte buffer
        // contributes only its first 64.
        const std::optional<HostBuffer> uniform =
            resources.MakeHostBuffer(resource.byte_size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        if (!uniform) return "out of memory for a constant buffer";
        // What the bound buffer does not cover reads as zeros.
        std::memset(uniform->bytes, 0, resource.byte_size);
        if (buffer != nullptr) {
          const std::vector<std::uint8_t> bytes = buffer->Read();
          std::memcpy(uniform->bytes, bytes.data(), std::min<std::size_t>(bytes.size(), resource.byte_size));
        }
        buffer_infos[index] = {
            .buffer = uniform->buffer, .offset = 0, .range = std::max(resource.byte_size, 4u)};
        write.pBufferInfo = &buffer_infos[index];
      }
      writes.push_back(write);
      ++index;
    }
  }
  const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 160},
                                        {VK_DESCRIPTOR_TYPE_SAMPLER, 32},
                                        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 28}};
  // Each draw creates its own pool, which holds exactly the one set allocated below.
  const VkDescriptorPoolCreateInfo pool_info{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO,
                                             .maxSets = 1,
                                             .poolSizeCount = 3,
                                             .pPoolSizes = sizes};
  if (vkCreateDescriptorPool(device, &pool_info, nullptr, &resources.descriptor_pool()) != VK_SUCCESS)
    return "no descriptor pool";
  const VkDescriptorSetAllocateInfo set_info{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
                                             .descriptorPool = resources.descriptor_pool(),
                                             .descriptorSetCount = 1,
                                             .pSetLayouts = &pipeline.set_layout};
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (vkAllocateDescriptorSets(device, &set_info, &set) != VK_SUCCESS) return "no descriptor set";
  // The set only exists once it has been allocated, so dstSet is filled in on every write here
  // rather than when the writes were built.
  for (VkWriteDescriptorSet& write : writes) write.dstSet = set;
  vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

  // The framebuffer, the render area and the scissor below all use the smallest target's size, so
  // no attachment is addressed outside its extent.
  const VkFramebufferCreateInfo framebuffer_info{
      .sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO,
      .renderPass = pipeline.render_pass,
      .attachmentCount = static_cast<std::uint32_t>(attachments.size()),
      .pAttachments = attachments.data(),
      .width = width,
      .height = height,
      .layers = 1};
  if (vkCreateFramebuffer(device, &framebuffer_info, nullptr, &resources.framebuffer()) != VK_SUCCESS)
    return "no framebuffer";

  const VkRenderPassBeginInfo pass{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO,
                                   .renderPass = pipeline.render_pass,
                                   .framebuffer = resources.framebuffer(),
                                   .renderArea = {{0, 0}, {width, height}}};
  vkCmdBeginRenderPass(commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
  vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.pipeline);
  vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.layout, 0, 1, &set, 0, nullptr);
  // Direct3D's clip space has y up and Vulkan's y down: a viewport of negative height, starting at the
  // bottom, maps the top of Direct3D's clip space to the top of the viewport, as Direct3D does.
  const D3D11_VIEWPORT& d3d = state.viewports.front();
  // For TopLeftY 0 and Height 480 this gives y 480 and height -480, so the viewport runs upward
  // from the bottom edge. Only the first viewport is used.
  const VkViewport viewport{.x = d3d.TopLeftX,
                            .y = d3d.TopLeftY + d3d.Height,
                            .width = d3d.Width,
                            .height = -d3d.Height,
                            .minDepth = d3d.MinDepth,
                            .maxDepth = d3d.MaxDepth};
  vkCmdSetViewport(commands, 0, 1, &viewport);
  // The scissor spans the whole framebuffer, so only the viewport limits where pixels land.
  const VkRect2D scissor{{0, 0}, {width, height}};
  vkCmdSetScissor(commands, 0, 1, &scissor);
  // Draws one instance of vertex_count vertices starting at start_vertex.
  vkCmdDraw(commands, vertex_count, 1, start_vertex, 0);
  vkCmdEndRenderPass(commands);

  // The render pass leaves each target in COLOR_ATTACHMENT_OPTIMAL, so it is moved to TRANSFER_SRC
  // before it is copied into its readback buffer.
  for (const RenderTarget& target : targets) {
    const ViewedPlanes& planes = target.view->planes();
    Transition(commands, target.image.image, 1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    const std::vector<VkBufferImageCopy> copies = PlaneCopies(planes, 1);
    vkCmdCopyImageToBuffer(commands, target.image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           target.readback.buffer, 1, copies.data());
  }
  // This barrier makes the copies' writes visible to host reads, which happen on the CPU after the
  // fence wait.
  const VkMemoryBarrier to_host{.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER,
                                .srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT,
                                .dstAccessMask = VK_ACCESS_HOST_READ_BIT};
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &to_host,
                       0, nullptr, 0, nullptr);
  vkEndCommandBuffer(commands);

  const VkFenceCreateInfo fence_info{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  if (vkCreateFence(device, &fence_info, nullptr, &resources.fence()) != VK_SUCCESS) return "no fence";
  const VkSubmitInfo submit{
      .sType = VK_STRUCTURE_TYPE_SUBMIT_INFO, .commandBufferCount = 1, .pCommandBuffers = &commands};
  if (const VkResult r = vkQueueSubmit(vulkan.queue, 1, &submit, resources.fence()); r != VK_SUCCESS)
    return "vkQueueSubmit failed: VkResult " + std::to_string(r);
  // The wait has no timeout, which is what makes the draw synchronous: Run does not return until
  // the GPU has finished.
  if (const VkResult r = vkWaitForFences(device, 1, &resources.fence(), VK_TRUE, UINT64_MAX); r != VK_SUCCESS)
    return "vkWaitForFences failed: VkResult " + std::to_string(r);
  // Only the target's first slice is written back, with the rendered bytes laid out in the view's
  // plane layout.
  for (const RenderTarget& target : targets) {
    const ViewedPlanes& planes = target.view->planes();
    target.view->texture()->WritePlane(planes.first_slice, planes.layout, target.readback.bytes);
  }
  return std::nullopt;
}

}  // namespace

void DrawOnGpu(const PipelineState& state, UINT vertex_count, UINT start_vertex) {
  const std::optional<VkPrimitiveTopology> topology = TopologyOf(state.topology);
  // Missing state skips the draw silently, as on Direct3D. Only a failing device, pipeline compile
  // or run is reported through ReportOnce.
  if (state.vertex_shader == nullptr || state.pixel_shader == nullptr || !topology ||
      state.viewports.empty() || vertex_count == 0) {
    return;
  }
  // Pipelines are cached by this key, so shaders, topology or target formats that differ in any
  // slot lead to a separate compiled pipeline.
  PipelineKey key{.vertex_shader = state.vertex_shader->id(),
                  .pixel_shader = state.pixel_shader->id(),
                  .topology = *topology};
  bool any_target = false;
  for (std::size_t slot = 0; slot < state.render_targets.size(); ++slot) {
    if (state.render_targets[slot] == nullptr) continue;
    key.targets[slot] = VulkanFormatOf(state.render_targets[slot]->planes().format);
    any_target = true;
  }
  if (!any_target) return;
  std::string why;
  VulkanDevice* vulkan = TheVulkanDevice(&why);
  if (vulkan == nullptr) {
    ReportOnce(why);
    return;
  }
  // The device mutex is held across pipeline lookup or compile and the whole of Run, so draws from
  // every context take turns on the shared queue and cache.
  std::lock_guard lock(vulkan->mutex);
  const ShaderBytecode& vertex_shader = *state.vertex_shader->bytecode();
  const ShaderBytecode& pixel_shader = *state.pixel_shader->bytecode();
  const CompiledPipeline* pipeline = FindOrCompilePipeline(*vulkan, key, vertex_shader, pixel_shader, why);
  if (pipeline == nullptr) {
    ReportOnce(why);
    return;
  }
  if (const std::optional<std::string> failure =
          Run(*vulkan, state, *pipeline, vertex_shader, pixel_shader, vertex_count, start_vertex)) {
    ReportOnce(*failure);
  }
}

}  // namespace winsim
