#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/HostPlatform.h"
#include "common/Logger.h"
#include "common/TextUtil.h"
#include "vemux/GS/Renderers/Vulkan/VKBuilders.h"
#include "vemux/GS/Renderers/Vulkan/VKExtensionChooser.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The performance counter is CLOCK_MONOTONIC here, so that is the host clock GPU timestamps are
// calibrated against.
constexpr VkTimeDomainEXT kHostTimeDomain = VK_TIME_DOMAIN_CLOCK_MONOTONIC_EXT;

constexpr uint32_t kRequiredPushDescriptors = 7;

const char* SupportedText(bool supported)
{
  return supported ? "supported" : "NOT supported";
}

} // namespace

void GSDeviceVK::OptionalFeatureRecords::Chain(void* base, const VKOptionalExtensions& oe, bool request)
{
  const auto link = [base](bool used, auto& record) {
    if (used)
      Vulkan::AddPointerToChain(base, &record);
  };
  link(oe.provoking_vertex, provoking_vertex);
  link(oe.line_rasterization, line_rasterization);
  link(oe.rasterization_order_attachment_access, order);
  link(oe.attachment_feedback_loop_layout, feedback_loop);
  link(oe.swapchain_maintenance1, maintenance);
  link(oe.fragment_shader_interlock, interlock);
  if (request)
  {
    provoking_vertex.provokingVertexLast = oe.provoking_vertex;
    line_rasterization.bresenhamLines = oe.line_rasterization;
    order.rasterizationOrderColorAttachmentAccess = oe.rasterization_order_attachment_access;
    feedback_loop.attachmentFeedbackLoopLayout = oe.attachment_feedback_loop_layout;
    maintenance.swapchainMaintenance1 = oe.swapchain_maintenance1;
    interlock.fragmentShaderPixelInterlock = oe.fragment_shader_interlock;
  }
}

bool GSDeviceVK::ChooseDeviceExtensions(const std::vector<VkExtensionProperties>& available,
                                        std::vector<const char*>* extension_list, bool has_surface,
                                        VKOptionalExtensions* oe)
{
  VKExtensionChooser chooser(available, extension_list);
  const auto optional = [&chooser](const char* name) { return chooser.EnableIfOffered(name); };

  if (has_surface && !chooser.Require(VK_KHR_SWAPCHAIN_EXTENSION_NAME))
    return false;
  if (!chooser.Require(VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME))
    return false;

  oe->provoking_vertex = optional(VK_EXT_PROVOKING_VERTEX_EXTENSION_NAME);
  oe->memory_budget = optional(VK_EXT_MEMORY_BUDGET_EXTENSION_NAME);
  oe->calibrated_timestamps = optional(VK_EXT_CALIBRATED_TIMESTAMPS_EXTENSION_NAME);
  oe->rasterization_order_attachment_access = optional(VK_EXT_RASTERIZATION_ORDER_ATTACHMENT_ACCESS_EXTENSION_NAME);
  oe->attachment_feedback_loop_layout = optional(VK_EXT_ATTACHMENT_FEEDBACK_LOOP_LAYOUT_EXTENSION_NAME);
  oe->line_rasterization = optional(VK_EXT_LINE_RASTERIZATION_EXTENSION_NAME);
  oe->driver_properties = optional(VK_KHR_DRIVER_PROPERTIES_EXTENSION_NAME);

  // The instance decided whether swap-chain maintenance is wanted and which surface extension
  // came with it; the KHR swap-chain extension works with either.
  if (oe->swapchain_maintenance1)
  {
    if (optional("VK_KHR_swapchain_maintenance1"))
    {
      oe->swapchain_maintenance1 = true;
      oe->swapchain_maintenance1_khr = true;
    }
    else if (!oe->swapchain_maintenance1_khr && optional(VK_EXT_SWAPCHAIN_MAINTENANCE_1_EXTENSION_NAME))
    {
      oe->swapchain_maintenance1 = true;
      oe->swapchain_maintenance1_khr = false;
    }
    else
    {
      oe->swapchain_maintenance1 = false;
      oe->swapchain_maintenance1_khr = false;
    }
  }

  const char* non_semantic = std::getenv("USE_NON_SEMANTIC_DEBUG_INFO");
  if (non_semantic && TextUtil::ParseBool(non_semantic).value_or(false))
    oe->shader_non_semantic_info = optional(VK_KHR_SHADER_NON_SEMANTIC_INFO_EXTENSION_NAME);

  oe->full_screen_exclusive = has_surface && optional("VK_EXT_full_screen_exclusive");
  oe->fragment_shader_interlock = optional(VK_EXT_FRAGMENT_SHADER_INTERLOCK_EXTENSION_NAME);
  return true;
}

bool GSDeviceVK::SelectDeviceExtensions(std::vector<const char*>* extension_list, bool has_surface)
{
  uint32_t count = 0;
  const VkResult res = vkEnumerateDeviceExtensionProperties(m_physical_device, nullptr, &count, nullptr);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("SelectDeviceExtensions", res, "vkEnumerateDeviceExtensionProperties failed: ");
    return false;
  }
  if (count == 0)
  {
    LogError("VK: No extensions supported by device.");
    return false;
  }

  std::vector<VkExtensionProperties> available(count);
  vkEnumerateDeviceExtensionProperties(m_physical_device, nullptr, &count, available.data());
  available.resize(std::min<size_t>(available.size(), count));
  return ChooseDeviceExtensions(available, extension_list, has_surface, &m_optional_extensions);
}

GSDeviceVK::QueueFamilyChoice GSDeviceVK::ChooseQueueFamilies(const std::vector<VkQueueFamilyProperties>& families,
                                                              const std::vector<bool>* can_present)
{
  const uint32_t count = static_cast<uint32_t>(families.size());
  QueueFamilyChoice choice = {count, count, count, count, false};

  // With a surface the walk ends at the first family that both draws and presents; otherwise it
  // leaves the last drawing and the last presenting family.
  for (uint32_t i = 0; i < count; i++)
  {
    const bool graphics = (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0;
    if (!can_present)
    {
      if (graphics)
      {
        choice.graphics_family = i;
        break;
      }
      continue;
    }
    if (graphics)
      choice.graphics_family = i;
    if ((*can_present)[i])
    {
      choice.present_family = i;
      if (graphics)
        break;
    }
  }

  // The spin runs compute work with timestamps: a compute-only family wins, then the last
  // suitable drawing family that is neither the graphics nor the present family, then one of
  // those two themselves.
  for (uint32_t i = 0; i < count; i++)
  {
    const VkQueueFamilyProperties& family = families[i];
    if (!(family.queueFlags & VK_QUEUE_COMPUTE_BIT) || family.timestampValidBits == 0)
      continue;
    const bool graphics = (family.queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0;
    if (i == choice.graphics_family || i == choice.present_family)
    {
      if (choice.spin_family == count)
      {
        choice.spin_family = i;
        choice.spin_on_second_queue = family.queueCount >= 2;
        if (!graphics)
          break;
      }
      continue;
    }
    choice.spin_family = i;
    choice.spin_on_second_queue = false;
    if (!graphics)
      break;
  }
  return choice;
}

std::vector<VkDeviceQueueCreateInfo> GSDeviceVK::MakeQueueCreateInfos(const QueueFamilyChoice& choice,
                                                                      bool has_surface,
                                                                      const std::array<float, 2>& priorities)
{
  const auto queue_info = [](uint32_t family, uint32_t queues, const float* first_priority) {
    VkDeviceQueueCreateInfo info = {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    info.queueFamilyIndex = family;
    info.queueCount = queues;
    info.pQueuePriorities = first_priority;
    return info;
  };

  std::vector<VkDeviceQueueCreateInfo> infos;
  infos.push_back(queue_info(choice.graphics_family, 1, &priorities[0]));
  const bool separate_present = has_surface && choice.present_family != choice.graphics_family;
  if (separate_present)
    infos.push_back(queue_info(choice.present_family, 1, &priorities[0]));

  // A second queue of a family that draws or presents, or a family of its own at the lowest
  // priority.
  if (choice.spin_family == choice.family_count)
    return infos;
  if (choice.spin_family == choice.graphics_family)
  {
    if (choice.spin_on_second_queue)
      infos[0].queueCount = 2;
  }
  else if (separate_present && choice.spin_family == choice.present_family)
  {
    if (choice.spin_on_second_queue)
      infos[1].queueCount = 2;
  }
  else
  {
    infos.push_back(queue_info(choice.spin_family, 1, &priorities[1]));
  }
  return infos;
}

bool GSDeviceVK::CreateDevice(VkSurfaceKHR surface, bool enable_validation_layer)
{
  uint32_t family_count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(m_physical_device, &family_count, nullptr);
  if (family_count == 0)
  {
    LogError("No queue families found on specified vulkan physical device.");
    return false;
  }
  std::vector<VkQueueFamilyProperties> families(family_count);
  vkGetPhysicalDeviceQueueFamilyProperties(m_physical_device, &family_count, families.data());
  families.resize(family_count);
  LogVerbose("%u vulkan queue families", family_count);

  const bool has_surface = surface != VK_NULL_HANDLE;
  std::vector<bool> can_present;
  if (has_surface)
  {
    for (uint32_t i = 0; i < family_count; i++)
    {
      VkBool32 supported = VK_FALSE;
      const VkResult res = vkGetPhysicalDeviceSurfaceSupportKHR(m_physical_device, i, surface, &supported);
      if (res != VK_SUCCESS)
      {
        Vulkan::LogVulkanResult("CreateDevice", res, "vkGetPhysicalDeviceSurfaceSupportKHR failed: ");
        return false;
      }
      can_present.push_back(supported == VK_TRUE);
      // The walk stops at the first family that both draws and presents.
      if (supported && (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT))
        break;
    }
    can_present.resize(family_count, false);
  }
  const QueueFamilyChoice choice = ChooseQueueFamilies(families, has_surface ? &can_present : nullptr);
  m_graphics_queue_family_index = choice.graphics_family;
  m_present_queue_family_index = choice.present_family;
  m_spin_queue_family_index = choice.spin_family;
  m_spin_queue_is_second_queue = choice.spin_on_second_queue;

  if (choice.graphics_family == family_count)
  {
    LogError("VK: Failed to find an acceptable graphics queue.");
    return false;
  }
  if (has_surface && choice.present_family == family_count)
  {
    LogError("VK: Failed to find an acceptable present queue.");
    return false;
  }

  static constexpr std::array<float, 2> kPriorities = {1.0f, 0.0f};
  const std::vector<VkDeviceQueueCreateInfo> queue_infos = MakeQueueCreateInfos(choice, has_surface, kPriorities);

  std::vector<const char*> extensions;
  if (!SelectDeviceExtensions(&extensions, has_surface))
    return false;

  VkPhysicalDeviceFeatures available = {};
  vkGetPhysicalDeviceFeatures(m_physical_device, &available);
  m_device_features = {};
  m_device_features.dualSrcBlend = available.dualSrcBlend;
  m_device_features.geometryShader = available.geometryShader;
  m_device_features.wideLines = available.wideLines;
  m_device_features.largePoints = available.largePoints;
  m_device_features.textureCompressionBC = available.textureCompressionBC;
  m_device_features.fragmentStoresAndAtomics = available.fragmentStoresAndAtomics;
  m_device_features.pipelineStatisticsQuery = available.pipelineStatisticsQuery;

  VkDeviceCreateInfo device_info = {VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  device_info.queueCreateInfoCount = static_cast<uint32_t>(queue_infos.size());
  device_info.pQueueCreateInfos = queue_infos.data();
  device_info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  device_info.ppEnabledExtensionNames = extensions.data();
  device_info.pEnabledFeatures = &m_device_features;
  static const char* const kDeviceValidationLayer = "VK_LAYER_LUNARG_standard_validation";
  if (enable_validation_layer)
  {
    device_info.enabledLayerCount = 1;
    device_info.ppEnabledLayerNames = &kDeviceValidationLayer;
  }

  OptionalFeatureRecords requested;
  requested.Chain(&device_info, m_optional_extensions, true);

  VkResult res = vkCreateDevice(m_physical_device, &device_info, nullptr, &m_device);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("CreateDevice", res, "vkCreateDevice failed: ");
    m_device = VK_NULL_HANDLE;
    return false;
  }
  if (!Vulkan::LoadDeviceFunctionTable(m_device))
    return false;

  vkGetDeviceQueue(m_device, m_graphics_queue_family_index, 0, &m_graphics_queue);
  if (has_surface)
    vkGetDeviceQueue(m_device, m_present_queue_family_index, 0, &m_present_queue);

  const VkPhysicalDeviceLimits& limits = m_device_properties.limits;
  const uint32_t graphics_timestamp_bits = families[m_graphics_queue_family_index].timestampValidBits;
  m_spin_supported =
    m_spin_queue_family_index != family_count && graphics_timestamp_bits != 0 && limits.timestampPeriod > 0.0f;
  m_spin_queue_is_graphics_queue =
    m_spin_queue_family_index == m_graphics_queue_family_index && !m_spin_queue_is_second_queue;
  m_gpu_timing_supported =
    limits.timestampComputeAndGraphics && graphics_timestamp_bits != 0 && limits.timestampPeriod > 0.0f;
  LogVerbose("GPU timing is %s (TS=%u TS valid bits=%u, TS period=%f)",
             m_gpu_timing_supported ? "supported" : "not supported", limits.timestampComputeAndGraphics,
             graphics_timestamp_bits, static_cast<double>(limits.timestampPeriod));
  m_pipeline_stats_supported = m_device_features.pipelineStatisticsQuery;
  LogVerbose("GPU pipeline statistics is %s", m_pipeline_stats_supported ? "supported" : "not supported");

  if (!VerifyOptionalFeatures())
    return false;

  if (m_spin_supported)
  {
    vkGetDeviceQueue(m_device, m_spin_queue_family_index, m_spin_queue_is_second_queue ? 1 : 0, &m_spin_queue);
    m_timestamp_period_ns = limits.timestampPeriod;
    if (m_optional_extensions.calibrated_timestamps)
    {
      m_host_ns_per_tick = 1e9 / static_cast<double>(HostPlatform::TicksPerSecond());
      CalibrateSpinTimestamp();
    }
  }
  return true;
}

bool GSDeviceVK::CheckOptionalFeatures(VKOptionalExtensions* oe, const OptionalFeatureRecords& features,
                                       uint32_t max_push_descriptors,
                                       const std::vector<VkTimeDomainEXT>& time_domains,
                                       VkTimeDomainEXT* host_time_domain)
{
  oe->provoking_vertex &= features.provoking_vertex.provokingVertexLast == VK_TRUE;
  oe->rasterization_order_attachment_access &= features.order.rasterizationOrderColorAttachmentAccess == VK_TRUE;
  oe->attachment_feedback_loop_layout &= features.feedback_loop.attachmentFeedbackLoopLayout == VK_TRUE;

  if (max_push_descriptors < kRequiredPushDescriptors)
  {
    LogError("VK: maxPushDescriptors (%u) is below required (%u)", max_push_descriptors, kRequiredPushDescriptors);
    return false;
  }

  if (oe->line_rasterization && !features.line_rasterization.bresenhamLines)
  {
    LogWarning("VK: bresenhamLines is not supported.");
    oe->line_rasterization = false;
  }

  if (oe->calibrated_timestamps)
  {
    const auto offered = [&time_domains](VkTimeDomainEXT domain) {
      return std::find(time_domains.begin(), time_domains.end(), domain) != time_domains.end();
    };
    if (!offered(VK_TIME_DOMAIN_DEVICE_EXT))
      oe->calibrated_timestamps = false;
    *host_time_domain = static_cast<VkTimeDomainEXT>(0);
    if (offered(kHostTimeDomain))
      *host_time_domain = kHostTimeDomain;
    else
      oe->calibrated_timestamps = false;
  }

  oe->swapchain_maintenance1 &= features.maintenance.swapchainMaintenance1 == VK_TRUE;
  oe->fragment_shader_interlock &= features.interlock.fragmentShaderPixelInterlock == VK_TRUE;

  LogInfo("VK_EXT_provoking_vertex is %s", SupportedText(oe->provoking_vertex));
  LogInfo("VK_EXT_memory_budget is %s", SupportedText(oe->memory_budget));
  LogInfo("VK_EXT_calibrated_timestamps is %s", SupportedText(oe->calibrated_timestamps));
  LogInfo("VK_EXT_rasterization_order_attachment_access is %s",
          SupportedText(oe->rasterization_order_attachment_access));
  LogInfo("VK_%s_swapchain_maintenance1 is %s", oe->swapchain_maintenance1_khr ? "KHR" : "EXT",
          SupportedText(oe->swapchain_maintenance1));
  LogInfo("VK_EXT_full_screen_exclusive is %s", SupportedText(oe->full_screen_exclusive));
  LogInfo("VK_KHR_driver_properties is %s", SupportedText(oe->driver_properties));
  LogInfo("VK_EXT_attachment_feedback_loop_layout is %s", SupportedText(oe->attachment_feedback_loop_layout));
  LogInfo("VK_EXT_fragment_shader_interlock is %s", SupportedText(oe->fragment_shader_interlock));
  return true;
}

bool GSDeviceVK::VerifyOptionalFeatures()
{
  VKOptionalExtensions& oe = m_optional_extensions;

  VkPhysicalDeviceFeatures2 features2 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  OptionalFeatureRecords offered;
  offered.Chain(&features2, oe, false);
  vkGetPhysicalDeviceFeatures2(m_physical_device, &features2);

  VkPhysicalDeviceProperties2 properties2 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
  VkPhysicalDevicePushDescriptorPropertiesKHR push_descriptors = {
    VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PUSH_DESCRIPTOR_PROPERTIES_KHR};
  if (oe.driver_properties)
  {
    m_device_driver_properties = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
    Vulkan::AddPointerToChain(&properties2, &m_device_driver_properties);
  }
  Vulkan::AddPointerToChain(&properties2, &push_descriptors);
  vkGetPhysicalDeviceProperties2(m_physical_device, &properties2);
  m_device_driver_properties.pNext = nullptr;

  std::vector<VkTimeDomainEXT> time_domains;
  if (oe.calibrated_timestamps && vkGetPhysicalDeviceCalibrateableTimeDomainsEXT)
  {
    uint32_t count = 0;
    if (vkGetPhysicalDeviceCalibrateableTimeDomainsEXT(m_physical_device, &count, nullptr) == VK_SUCCESS)
    {
      time_domains.resize(count);
      vkGetPhysicalDeviceCalibrateableTimeDomainsEXT(m_physical_device, &count, time_domains.data());
      time_domains.resize(std::min<size_t>(time_domains.size(), count));
    }
  }

  return CheckOptionalFeatures(&oe, offered, push_descriptors.maxPushDescriptors, time_domains,
                               &m_calibrated_timestamp_host_domain);
}
