/*
 * Translates a DXGI view format into the Vulkan format with the same memory layout, one case per
 * drawable format and VK_FORMAT_UNDEFINED for the rest. The packed 10-bit formats differ in name
 * only, since the two APIs name the bits from opposite ends. The sRGB BGRA format maps to Vulkan's
 * sRGB variant, so reads and writes through it keep the sRGB conversion.
 */
#include "vulkan_formats.h"

namespace winsim {

VkFormat VulkanFormatOf(DXGI_FORMAT view_format) {
  switch (view_format) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
      return VK_FORMAT_R16G16B16A16_SFLOAT;
    // DXGI names components from the lowest bits up, Vulkan's packed formats from the highest down.
    case DXGI_FORMAT_R10G10B10A2_UNORM:
      return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    case DXGI_FORMAT_R10G10B10A2_UINT:
      return VK_FORMAT_A2B10G10R10_UINT_PACK32;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
      return VK_FORMAT_R8G8B8A8_UNORM;
    case DXGI_FORMAT_R16G16_UNORM:
      return VK_FORMAT_R16G16_UNORM;
    case DXGI_FORMAT_R16G16_UINT:
      return VK_FORMAT_R16G16_UINT;
    case DXGI_FORMAT_R8G8_UNORM:
      return VK_FORMAT_R8G8_UNORM;
    case DXGI_FORMAT_R8G8_UINT:
      return VK_FORMAT_R8G8_UINT;
    case DXGI_FORMAT_R16_UNORM:
      return VK_FORMAT_R16_UNORM;
    case DXGI_FORMAT_R16_UINT:
      return VK_FORMAT_R16_UINT;
    case DXGI_FORMAT_R8_UNORM:
      return VK_FORMAT_R8_UNORM;
    case DXGI_FORMAT_R8_UINT:
      return VK_FORMAT_R8_UINT;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
      return VK_FORMAT_B8G8R8A8_UNORM;
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
      return VK_FORMAT_B8G8R8A8_SRGB;
    // NV12, P010, Y410 and every typeless format land here; only their plane view formats have
    // cases above.
    default:
      return VK_FORMAT_UNDEFINED;
  }
}

}  // namespace winsim
