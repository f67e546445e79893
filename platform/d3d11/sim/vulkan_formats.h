#pragma once

#include <vulkan/vulkan.h>

#include "platform/d3d11.h"

namespace winsim {

// The Vulkan format with the same bits in memory as a view format: each plane of a video format is
// drawn as an image of its own view format, since Vulkan's CPU driver has no multi-planar images.
// VK_FORMAT_UNDEFINED for a format the stand-in cannot draw with.
VkFormat VulkanFormatOf(DXGI_FORMAT view_format);

}  // namespace winsim
