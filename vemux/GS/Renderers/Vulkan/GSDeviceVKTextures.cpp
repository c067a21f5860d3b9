#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

namespace {

// Indexed by texture format; the depth-stencil entry depends on the stencil buffer.
constexpr VkFormat kNativeFormats[] = {
  VK_FORMAT_UNDEFINED,
  VK_FORMAT_R8G8B8A8_UNORM,
  VK_FORMAT_A2B10G10R10_UNORM_PACK32,
  VK_FORMAT_R16G16B16A16_SFLOAT,
  VK_FORMAT_R16G16B16A16_UNORM,
  VK_FORMAT_D32_SFLOAT_S8_UINT,
  VK_FORMAT_R32_SFLOAT,
  VK_FORMAT_R8_UNORM,
  VK_FORMAT_R16_UINT,
  VK_FORMAT_R32_UINT,
  VK_FORMAT_R32_SFLOAT,
  VK_FORMAT_BC1_RGBA_UNORM_BLOCK,
  VK_FORMAT_BC2_UNORM_BLOCK,
  VK_FORMAT_BC3_UNORM_BLOCK,
  VK_FORMAT_BC7_UNORM_BLOCK,
};
static_assert(std::size(kNativeFormats) == static_cast<size_t>(GSTextureFormat::Last) + 1);

} // namespace

VkFormat GSDeviceVK::NativeFormatOf(GSTextureFormat format) const
{
  if (format == GSTextureFormat::DepthStencil && !m_features.stencil_buffer)
    return VK_FORMAT_D32_SFLOAT;
  const size_t index = static_cast<size_t>(format);
  return index < std::size(kNativeFormats) ? kNativeFormats[index] : VK_FORMAT_UNDEFINED;
}

void GSDeviceVK::UnbindTexture(GSTextureVK* texture)
{
  GSTextureVK* const dummy = m_null_texture.get();
  for (uint32_t slot = 0; slot < kNumTFXTextures; slot++)
  {
    if (m_tfx_textures[slot] == texture)
    {
      m_tfx_textures[slot] = dummy;
      m_dirty_flags |= 1u << slot;
    }
  }
  if (m_utility_texture == texture)
  {
    m_utility_texture = dummy;
    m_dirty_flags |= DIRTY_FLAG_UTILITY_TEXTURE;
  }
  if (m_current_render_target == texture || m_current_depth_target == texture)
  {
    EndRenderPass();
    m_current_render_target = nullptr;
    m_current_depth_target = nullptr;
    m_current_framebuffer = VK_NULL_HANDLE;
  }
}
