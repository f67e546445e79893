#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/d3d11.h"
#include "vulkan_device.h"

namespace winsim {

struct HostBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  std::uint8_t* bytes = nullptr;  // mapped for the buffer's life
  VkDeviceSize size = 0;
  VkBufferUsageFlags usage = 0;
};

struct ImageShape {
  VkFormat format = VK_FORMAT_UNDEFINED;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t layers = 1;
  VkImageUsageFlags usage = 0;
  VkImageViewType view_type = VK_IMAGE_VIEW_TYPE_2D;
  friend bool operator==(const ImageShape&, const ImageShape&) = default;
};

struct Image {
  VkImage image = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  ImageShape shape;
};

// What one draw uses on the device. Buffers and images go back to a pool of the process when the draw
// is over, since a video converter draws the same sizes every frame and fresh memory of a large picture
// costs more in page faults than the draw itself; the rest is destroyed. The caller holds the device's
// mutex for the life of the object.
class DrawResources {
 public:
  explicit DrawResources(VulkanDevice& vulkan) : vulkan_(vulkan), device_(vulkan.device) {}
  DrawResources(const DrawResources&) = delete;
  DrawResources& operator=(const DrawResources&) = delete;
  ~DrawResources();

  // Host-visible memory, with whatever an earlier draw left in it.
  std::optional<HostBuffer> MakeHostBuffer(VkDeviceSize size, VkBufferUsageFlags usage);
  // An image of optimal tiling that can also be copied into, with undefined content.
  std::optional<Image> MakeImage(const ImageShape& shape);
  VkSampler MakeSampler(const D3D11_SAMPLER_DESC& desc);

  VkDescriptorPool& descriptor_pool() { return descriptor_pool_; }
  VkFramebuffer& framebuffer() { return framebuffer_; }
  VkCommandBuffer& commands() { return commands_; }
  VkFence& fence() { return fence_; }

 private:
  VkDeviceMemory Allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags properties);

  VulkanDevice& vulkan_;
  VkDevice device_;
  std::vector<HostBuffer> buffers_;
  std::vector<Image> images_;
  std::vector<VkSampler> samplers_;
  VkDescriptorPool descriptor_pool_ = VK_NULL_HANDLE;
  VkFramebuffer framebuffer_ = VK_NULL_HANDLE;
  VkCommandBuffer commands_ = VK_NULL_HANDLE;
  VkFence fence_ = VK_NULL_HANDLE;
};

}  // namespace winsim
