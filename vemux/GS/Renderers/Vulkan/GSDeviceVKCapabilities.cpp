#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/Host/Host.h"

namespace {

constexpr VkFormatFeatureFlags kColorNeeds =
  VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
constexpr VkFormatFeatureFlags kDepthNeeds =
  VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;

// The texture formats every device must offer, by texture format number 1 to 9.
struct RequiredFormat
{
  VkFormat format;
  VkFormatFeatureFlags needs;
};
constexpr RequiredFormat kRequiredFormats[] = {
  {VK_FORMAT_R8G8B8A8_UNORM, kColorNeeds},
  {VK_FORMAT_A2B10G10R10_UNORM_PACK32, kColorNeeds},
  {VK_FORMAT_R16G16B16A16_SFLOAT, kColorNeeds},
  {VK_FORMAT_R16G16B16A16_UNORM, kColorNeeds},
  {VK_FORMAT_D32_SFLOAT_S8_UINT, kDepthNeeds}, // D32_SFLOAT without the stencil buffer
  {VK_FORMAT_R32_SFLOAT, kColorNeeds},
  {VK_FORMAT_R8_UNORM, kColorNeeds},
  {VK_FORMAT_R16_UINT, kColorNeeds},
  {VK_FORMAT_R32_UINT, kColorNeeds},
};
constexpr size_t kDepthFormatIndex = 4;
// The formats rasterizer-ordered views are used with: RGBA8 and R32F.
constexpr size_t kROVFormatIndices[] = {0, 5};

bool InRange(float value, const float (&range)[2])
{
  return range[0] <= value && value <= range[1];
}

const char* FeatureName(bool set, const char* name)
{
  return set ? name : "";
}

} // namespace

bool GSDeviceVK::DetermineCapabilities()
{
  const CapabilityFacts facts = {m_device_features, m_device_properties.limits, m_optional_extensions,
                                 [this](VkFormat format) {
                                   VkFormatProperties properties = {};
                                   vkGetPhysicalDeviceFormatProperties(m_physical_device, format, &properties);
                                   return properties.optimalTilingFeatures;
                                 }};
  if (!ChooseCapabilities(facts, &m_features))
    return false;
  m_max_texture_size = m_device_properties.limits.maxImageDimension2D;
  m_max_framebuffer_width = m_device_properties.limits.maxFramebufferWidth;
  m_max_framebuffer_height = m_device_properties.limits.maxFramebufferHeight;
  return true;
}

bool GSDeviceVK::ChooseCapabilities(const CapabilityFacts& facts, FeatureSupport* features)
{
  const VkPhysicalDeviceLimits& limits = facts.limits;
  const VKOptionalExtensions& oe = facts.extensions;
  const FormatFeatureQuery& optimal_tiling_features = facts.optimal_tiling_features;
  FeatureSupport& f = *features;

  f.amd_adapter = false;
  f.copy_barrier = false;
  f.prefer_new_textures = true;
  f.vs_expand = !g_gs_active_options.DisableVertexShaderExpand;
  f.primitive_id = facts.features.geometryShader;
  f.texture_barrier = g_gs_active_options.OverrideTextureBarriers != 0;
  f.provoking_vertex_last = oe.provoking_vertex;
  // Provisional: it also needs texture barriers, but decides the stencil buffer first.
  f.framebuffer_fetch = oe.rasterization_order_attachment_access && !g_gs_active_options.DisableFramebufferFetch;
  if (g_gs_active_options.OverrideTextureBarriers == 0)
    LogWarning("VK: Texture buffers are disabled. This may break some graphical effects.");

  f.stencil_buffer = (optimal_tiling_features(VK_FORMAT_D32_SFLOAT_S8_UINT) &
                      VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) &&
                     !(f.texture_barrier && f.framebuffer_fetch);
  f.framebuffer_fetch = f.framebuffer_fetch && f.texture_barrier;
  f.test_and_sample_depth = true;

  const float upscale = g_gs_active_options.upscale_multiplier;
  f.hw_point_expand = facts.features.largePoints && InRange(upscale, limits.pointSizeRange);
  f.hw_line_expand = facts.features.wideLines && InRange(upscale, limits.lineWidthRange);
  f.depth_feedback = f.texture_barrier;
  f.hw_aa1 = f.vs_expand && f.texture_barrier && g_gs_active_options.HWAA1;

  LogVerbose("Optional features:%s%s%s%s%s", FeatureName(f.primitive_id, " primitive_id"),
             FeatureName(f.texture_barrier, " texture_barrier"), FeatureName(f.framebuffer_fetch, " framebuffer_fetch"),
             FeatureName(f.provoking_vertex_last, " provoking_vertex_last"), FeatureName(f.vs_expand, " vs_expand"));
  LogVerbose("Using %s for point expansion and %s for line expansion.",
             f.hw_point_expand ? "hardware" : "vertex expanding", f.hw_line_expand ? "hardware" : "vertex expanding");

  VkFormatFeatureFlags format_features[std::size(kRequiredFormats)] = {};
  for (size_t i = 0; i < std::size(kRequiredFormats); i++)
  {
    VkFormat format = kRequiredFormats[i].format;
    if (i == kDepthFormatIndex && !f.stencil_buffer)
      format = VK_FORMAT_D32_SFLOAT;
    const VkFormatFeatureFlags needs = kRequiredFormats[i].needs;
    format_features[i] = optimal_tiling_features(format);
    if ((format_features[i] & needs) != needs)
    {
      Host::ReportErrorPrintf("VK: Renderer Unavailable",
                              "Required format %u is missing bits, you may need to update your driver. "
                              "(vk:%u, has:0x%x, needs:0x%x)",
                              static_cast<uint32_t>(i + 1), static_cast<uint32_t>(format), format_features[i], needs);
      return false;
    }
  }

  f.bc1to3_textures = facts.features.textureCompressionBC;
  f.bc7_textures = facts.features.textureCompressionBC;

  if (!f.texture_barrier && !f.stencil_buffer)
  {
    QueueKeyedOSDMessage("GSDeviceVK_NoTextureBarrierOrStencilBuffer",
                         Host::LookupTranslationAsString(
                           "GS", "Stencil buffers and texture barriers are both unavailable, this will break some "
                                 "graphical effects."),
                         10.0f);
  }

  f.rasterizer_ordered_views = false;
  if (oe.fragment_shader_interlock)
  {
    bool storage = true;
    for (size_t i : kROVFormatIndices)
      storage &= (format_features[i] & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) != 0;
    f.rasterizer_ordered_views = facts.features.fragmentStoresAndAtomics && storage && !f.framebuffer_fetch;
  }
  return true;
}
