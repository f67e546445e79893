#pragma once

// The one Vulkan device of the process on which the stand-in's draws run: the CPU implementation
// (lavapipe) when there is one, since our machines have no GPU and its results do not depend on one.
// Creating the instance and the device costs a few tenths of a second, so it happens on the first draw
// and lasts for the life of the process.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace winsim {

struct VulkanDevice {
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory{};
  // Draws take turns on the one queue and the one command pool.
  std::mutex mutex;

  // A memory type of `allowed` (a requirements' bit mask) with all of `properties`.
  std::optional<std::uint32_t> MemoryType(std::uint32_t allowed, VkMemoryPropertyFlags properties) const;
};

// Null when the machine has no Vulkan device; `why` then says why, once.
VulkanDevice* TheVulkanDevice(std::string* why = nullptr);

}  // namespace winsim
