#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"

VkSamplerCreateInfo GSDeviceVK::MakeSamplerCreateInfo(uint32_t key)
{
  const bool tau = key & 1;
  const bool tav = (key >> 1) & 1;
  const bool biln = (key >> 2) & 1;
  const uint32_t mode = (key >> 3) & 7;
  const bool lodclamp = (key >> 6) & 1;
  const VkFilter mag = biln ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;

  VkSamplerCreateInfo info = {VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  info.magFilter = mag;
  info.minFilter = mode <= 1 ? mag : mode <= 3 ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
  info.mipmapMode = (mode == 3 || mode == 5) ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = tau ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeV = tav ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.mipLodBias = 0.0f;
  info.anisotropyEnable = VK_FALSE;
  info.maxAnisotropy = 1.0f;
  info.compareEnable = VK_FALSE;
  info.compareOp = VK_COMPARE_OP_ALWAYS;
  info.minLod = 0.0f;
  // Only the mipmapping modes (bits 4-5 not both clear) reach past the base level.
  const bool mipmapping = ((key >> 4) & 3) != 0;
  info.maxLod = (!lodclamp && mipmapping) ? 1000.0f : 0.25f;
  info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  info.unnormalizedCoordinates = VK_FALSE;
  return info;
}

VkSampler GSDeviceVK::GetSampler(uint32_t key)
{
  const auto it = m_samplers.find(key);
  if (it != m_samplers.end())
    return it->second;

  const VkSamplerCreateInfo info = MakeSamplerCreateInfo(key);
  VkSampler sampler = VK_NULL_HANDLE;
  const VkResult res = vkCreateSampler(m_device, &info, nullptr, &sampler);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("GetSampler", res, "vkCreateSampler() failed: ");
    sampler = VK_NULL_HANDLE;
  }
  m_samplers.emplace(key, sampler);
  return sampler;
}

void GSDeviceVK::DestroySamplers()
{
  for (const auto& [key, sampler] : m_samplers)
  {
    if (sampler != VK_NULL_HANDLE)
      vkDestroySampler(m_device, sampler, nullptr);
  }
  m_samplers.clear();
}
