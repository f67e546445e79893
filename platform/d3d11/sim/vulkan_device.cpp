/*
 * Creates, once per process, the Vulkan instance, device, queue and command pool used for drawing,
 * and picks memory types on that device. TheVulkanDevice runs Create on first use through a
 * function-local static. Create fills the fields in order, stops at the first failure, and returns
 * that failure's message, with an empty message meaning success. ChooseDevice supplies the
 * physical device and the graphics queue family shared by the queue and the pool.
 */
#include "vulkan_device.h"

#include <vector>

namespace winsim {
namespace {

// For example, Failure("vkCreateDevice", -3) gives "vkCreateDevice failed: VkResult -3".
std::string Failure(const char* step, VkResult result) {
  return std::string(step) + " failed: VkResult " + std::to_string(result);
}

// Any Vulkan 1.1 device with a graphics queue does, but a CPU one is preferred: it is there on every
// machine we run on, and its arithmetic does not change with the GPU.
std::optional<std::pair<VkPhysicalDevice, std::uint32_t>> ChooseDevice(VkInstance instance) {
  std::uint32_t count = 0;
  // Vulkan's two-call pattern: first the count, then the handles.
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  std::optional<std::pair<VkPhysicalDevice, std::uint32_t>> chosen;
  for (VkPhysicalDevice device : devices) {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device, &properties);
    std::uint32_t family_count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &family_count, nullptr);
    std::vector<VkQueueFamilyProperties> families(family_count);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &family_count, families.data());
    for (std::uint32_t family = 0; family < family_count; ++family) {
      if ((families[family].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0) continue;
      // Each device offers only its first graphics family. A later device replaces the choice only
      // when it is a CPU device. So a GPU followed by a CPU device ends on the CPU one, and with
      // no CPU device the first device with graphics stays.
      if (!chosen || properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) chosen = {{device, family}};
      break;
    }
    // Stops once a CPU device is chosen, since no later device could replace it.
    if (chosen && chosen->first == device && properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) break;
  }
  return chosen;
}

std::string Create(VulkanDevice& vulkan) {
  const VkApplicationInfo application{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                                      .pApplicationName = "Direct3D 11 stand-in",
                                      .apiVersion = VK_API_VERSION_1_1};
  const VkInstanceCreateInfo instance_info{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                                           .pApplicationInfo = &application};
  // Asks for API 1.1 with no layers or extensions enabled.
  if (VkResult r = vkCreateInstance(&instance_info, nullptr, &vulkan.instance); r != VK_SUCCESS)
    return Failure("vkCreateInstance", r);
  const auto chosen = ChooseDevice(vulkan.instance);
  if (!chosen) return "no Vulkan device with a graphics queue";
  vulkan.physical = chosen->first;
  // Cached for MemoryType, which searches these types.
  vkGetPhysicalDeviceMemoryProperties(vulkan.physical, &vulkan.memory);
  const float priority = 1.0f;
  const VkDeviceQueueCreateInfo queue_info{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                                           .queueFamilyIndex = chosen->second,
                                           .queueCount = 1,
                                           .pQueuePriorities = &priority};
  const VkDeviceCreateInfo device_info{.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                                       .queueCreateInfoCount = 1,
                                       .pQueueCreateInfos = &queue_info};
  if (VkResult r = vkCreateDevice(vulkan.physical, &device_info, nullptr, &vulkan.device); r != VK_SUCCESS)
    return Failure("vkCreateDevice", r);
  vkGetDeviceQueue(vulkan.device, chosen->second, 0, &vulkan.queue);
  // RESET_COMMAND_BUFFER lets each command buffer from the pool be reset and recorded again on its
  // own.
  const VkCommandPoolCreateInfo pool_info{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                          .flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                          .queueFamilyIndex = chosen->second};
  if (VkResult r = vkCreateCommandPool(vulkan.device, &pool_info, nullptr, &vulkan.command_pool);
      r != VK_SUCCESS)
    return Failure("vkCreateCommandPool", r);
  // An empty message tells TheVulkanDevice that every step succeeded.
  return {};
}

}  // namespace

std::optional<std::uint32_t> VulkanDevice::MemoryType(std::uint32_t allowed,
                                                      VkMemoryPropertyFlags properties) const {
  // Returns the lowest-indexed type that is both in `allowed` and has every requested flag. For
  // example, allowed 0b0110 lets only types 1 and 2 be considered.
  for (std::uint32_t type = 0; type < memory.memoryTypeCount; ++type) {
    if ((allowed & (1u << type)) != 0 && (memory.memoryTypes[type].propertyFlags & properties) == properties)
      return type;
  }
  return std::nullopt;
}

VulkanDevice* TheVulkanDevice(std::string* why) {
  struct Created {
    VulkanDevice* device;
    std::string failure;
  };
  // Never destroyed: draws may still be under way on other threads while the process exits.
  static const Created created = [] {
    auto* vulkan = new VulkanDevice;
    std::string failure = Create(*vulkan);
    // On failure the device stays null and the message is kept. The language runs this initializer
    // once even under concurrent first calls, so every caller sees the same result.
    return Created{failure.empty() ? vulkan : nullptr, std::move(failure)};
  }();
  // The message is copied into `why` on every call that returns null.
  if (created.device == nullptr && why != nullptr) *why = created.failure;
  return created.device;
}

}  // namespace winsim

#if defined(__SANITIZE_ADDRESS__)
// Mesa's CPU driver keeps a few small allocations of every pipeline it compiled until the process ends,
// where nothing frees them; the leak checker of sanitized builds is told so, not the tests' authors.
extern "C" const char* __lsan_default_suppressions() {
  // Tells the leak checker to ignore leaks whose allocation stack passes through this driver
  // library.
  return "leak:libvulkan_lvp.so\n";
}
#endif
