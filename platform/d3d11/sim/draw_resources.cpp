/*
 * Vulkan resources of one draw. Host-visible buffers and images come from a process-wide pool when
 * one of exactly the same size and usage, or the same shape, is free; otherwise they are created.
 * Either way they are recorded in the DrawResources object. Its destructor destroys the fence,
 * command buffer, framebuffer, descriptor pool and samplers, and moves the buffers and images back
 * into the pool, which destroys the oldest beyond 16 of each kind. The pool has no lock of its
 * own.
 */
#include "draw_resources.h"

#include <algorithm>

namespace winsim {
namespace {

// Enough for a converter's source, its planes and their copies, and a few sizes of them.
constexpr std::size_t kPooledEach = 16;

struct Pool {
  std::vector<HostBuffer> buffers;
  std::vector<Image> images;
};

Pool& ThePool() {
  // Created on first use and never deleted, so no exit-time destructor touches the Vulkan handles
  // it holds.
  static Pool* const pool = new Pool;  // lives as long as the device it holds memory of
  return *pool;
}

void Destroy(VkDevice device, const HostBuffer& buffer) {
  vkDestroyBuffer(device, buffer.buffer, nullptr);
  vkFreeMemory(device, buffer.memory, nullptr);
}

void Destroy(VkDevice device, const Image& image) {
  vkDestroyImageView(device, image.view, nullptr);
  vkDestroyImage(device, image.image, nullptr);
  vkFreeMemory(device, image.memory, nullptr);
}

// Moves what `used` holds into `pooled`, the oldest leaving when there are too many.
template <class Resource>
void GiveBack(VkDevice device, std::vector<Resource>& used, std::vector<Resource>& pooled) {
  // Returned resources go to the back, so the front is the oldest. With 14 pooled and 4 returned
  // there are 18, and the first two are destroyed.
  pooled.insert(pooled.end(), used.begin(), used.end());
  used.clear();
  while (pooled.size() > kPooledEach) {
    Destroy(device, pooled.front());
    pooled.erase(pooled.begin());
  }
}

template <class Resource, class Fits>
std::optional<Resource> TakeFrom(std::vector<Resource>& pooled, Fits fits) {
  // The first match is taken; the predicates ask for an exact match, so any match serves equally.
  const auto found = std::find_if(pooled.begin(), pooled.end(), fits);
  if (found == pooled.end()) return std::nullopt;
  Resource resource = *found;
  pooled.erase(found);
  return resource;
}

// MIRROR_ONCE shares mirrored repeat; CLAMP, and any value not listed, becomes clamp to edge.
VkSamplerAddressMode AddressModeOf(D3D11_TEXTURE_ADDRESS_MODE mode) {
  switch (mode) {
    case D3D11_TEXTURE_ADDRESS_WRAP:
      return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case D3D11_TEXTURE_ADDRESS_MIRROR:
    case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE:
      return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case D3D11_TEXTURE_ADDRESS_BORDER:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    default:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  }
}

}  // namespace

DrawResources::~DrawResources() {
  // These handles are filled in by the draw through the reference accessors; any left null is
  // skipped.
  if (fence_ != VK_NULL_HANDLE) vkDestroyFence(device_, fence_, nullptr);
  if (commands_ != VK_NULL_HANDLE) vkFreeCommandBuffers(device_, vulkan_.command_pool, 1, &commands_);
  if (framebuffer_ != VK_NULL_HANDLE) vkDestroyFramebuffer(device_, framebuffer_, nullptr);
  if (descriptor_pool_ != VK_NULL_HANDLE) vkDestroyDescriptorPool(device_, descriptor_pool_, nullptr);
  for (VkSampler sampler : samplers_) vkDestroySampler(device_, sampler, nullptr);
  // Buffers and images are pooled, not destroyed. A pooled buffer stays mapped, so a later
  // MakeHostBuffer hands out its bytes pointer without mapping again.
  GiveBack(device_, buffers_, ThePool().buffers);
  GiveBack(device_, images_, ThePool().images);
}

VkDeviceMemory DrawResources::Allocate(const VkMemoryRequirements& requirements,
                                       VkMemoryPropertyFlags properties) {
  const std::optional<std::uint32_t> type = vulkan_.MemoryType(requirements.memoryTypeBits, properties);
  // A null handle means that no allowed memory type has the wanted properties, or that the
  // allocation failed; both callers treat this as failure.
  if (!type) return VK_NULL_HANDLE;
  const VkMemoryAllocateInfo info{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
                                  .allocationSize = requirements.size,
                                  .memoryTypeIndex = *type};
  VkDeviceMemory memory = VK_NULL_HANDLE;
  if (vkAllocateMemory(device_, &info, nullptr, &memory) != VK_SUCCESS) return VK_NULL_HANDLE;
  return memory;
}

std::optional<HostBuffer> DrawResources::MakeHostBuffer(VkDeviceSize size, VkBufferUsageFlags usage) {
  // Raised to at least 4 bytes, since Vulkan forbids a buffer of size 0. The pool lookup uses the
  // raised size, so requests of 0 to 4 bytes share pooled buffers.
  size = std::max<VkDeviceSize>(size, 4);
  if (auto pooled = TakeFrom(ThePool().buffers,
                             [&](const HostBuffer& b) { return b.size == size && b.usage == usage; })) {
    buffers_.push_back(*pooled);
    return pooled;
  }
  HostBuffer host{.size = size, .usage = usage};
  const VkBufferCreateInfo info{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO, .size = size, .usage = usage};
  if (vkCreateBuffer(device_, &info, nullptr, &host.buffer) != VK_SUCCESS) return std::nullopt;
  VkMemoryRequirements requirements;
  vkGetBufferMemoryRequirements(device_, host.buffer, &requirements);
  host.memory =
      Allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  void* mapped = nullptr;
  // Any failure after creation destroys what was made. Vulkan accepts null handles in the destroy
  // and free calls, so a partly made buffer is handled too.
  if (host.memory == VK_NULL_HANDLE ||
      vkBindBufferMemory(device_, host.buffer, host.memory, 0) != VK_SUCCESS ||
      vkMapMemory(device_, host.memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) {
    Destroy(device_, host);
    return std::nullopt;
  }
  host.bytes = static_cast<std::uint8_t*>(mapped);
  buffers_.push_back(host);
  return host;
}

std::optional<Image> DrawResources::MakeImage(const ImageShape& shape) {
  if (auto pooled = TakeFrom(ThePool().images, [&](const Image& i) { return i.shape == shape; })) {
    images_.push_back(*pooled);
    return pooled;
  }
  Image made{.shape = shape};
  const VkImageCreateInfo info{.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
                               .imageType = VK_IMAGE_TYPE_2D,
                               .format = shape.format,
                               .extent = {shape.width, shape.height, 1},
                               .mipLevels = 1,
                               .arrayLayers = shape.layers,
                               .samples = VK_SAMPLE_COUNT_1_BIT,
                               .tiling = VK_IMAGE_TILING_OPTIMAL,
                               .usage = shape.usage | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                               .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED};
  if (vkCreateImage(device_, &info, nullptr, &made.image) != VK_SUCCESS) return std::nullopt;
  VkMemoryRequirements requirements;
  vkGetImageMemoryRequirements(device_, made.image, &requirements);
  // No property flags are asked for, so any memory type the image allows will do.
  made.memory = Allocate(requirements, 0);
  const VkImageViewCreateInfo view_info{
      .sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
      .image = made.image,
      .viewType = shape.view_type,
      .format = shape.format,
      .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0,
                           shape.view_type == VK_IMAGE_VIEW_TYPE_2D ? 1 : shape.layers}};
  if (made.memory == VK_NULL_HANDLE || vkBindImageMemory(device_, made.image, made.memory, 0) != VK_SUCCESS ||
      vkCreateImageView(device_, &view_info, nullptr, &made.view) != VK_SUCCESS) {
    Destroy(device_, made);
    return std::nullopt;
  }
  images_.push_back(made);
  return made;
}

VkSampler DrawResources::MakeSampler(const D3D11_SAMPLER_DESC& desc) {
  // Only MIN_MAG_MIP_POINT gives nearest minification and magnification; every other filter is
  // linear. Linear mip blending is used only for MIN_MAG_MIP_LINEAR.
  const bool linear = desc.Filter != D3D11_FILTER_MIN_MAG_MIP_POINT;
  const VkSamplerCreateInfo info{
      .sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
      .magFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST,
      .minFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST,
      .mipmapMode = desc.Filter == D3D11_FILTER_MIN_MAG_MIP_LINEAR ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                   : VK_SAMPLER_MIPMAP_MODE_NEAREST,
      .addressModeU = AddressModeOf(desc.AddressU),
      .addressModeV = AddressModeOf(desc.AddressV),
      .addressModeW = AddressModeOf(desc.AddressW),
      .mipLodBias = desc.MipLODBias,
      .minLod = std::max(desc.MinLOD, 0.0f),
      .maxLod = std::min(desc.MaxLOD, 1000.0f),
      // Vulkan has fixed border colours only; Direct3D's default border is white.
      .borderColor = desc.BorderColor[0] > 0.5f ? VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE
                                                : VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK};
  VkSampler sampler = VK_NULL_HANDLE;
  // When creation fails, a null handle is returned and nothing is recorded for destruction.
  if (vkCreateSampler(device_, &info, nullptr, &sampler) == VK_SUCCESS) samplers_.push_back(sampler);
  return sampler;
}

}  // namespace winsim
