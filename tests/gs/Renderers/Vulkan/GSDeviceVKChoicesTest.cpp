// The device's decisions from what a GPU reports, on scripted records: extensions, queue
// families, optional features, debug heap limits, raised limits and capability flags.
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/LogRecorder.h"
#include "vemux/GS/GSActiveOptions.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<VkExtensionProperties> Offered(const std::vector<const char*>& names)
{
  std::vector<VkExtensionProperties> offered;
  for (const char* name : names)
  {
    VkExtensionProperties p = {};
    std::strncpy(p.extensionName, name, sizeof(p.extensionName) - 1);
    offered.push_back(p);
  }
  return offered;
}

bool Contains(const std::string& text, const std::string& line)
{
  return text.find(line + "\n") != std::string::npos;
}

// Restores the GS options a test changed.
class ScopedOptions
{
public:
  ScopedOptions() : m_saved(g_gs_active_options) {}
  ~ScopedOptions() { g_gs_active_options = m_saved; }

private:
  VemuxConfig::GraphicsOptions m_saved;
};

} // namespace

TEST(VulkanDeviceExtensions, RequiredAndOptionalExtensionsFollowWhatIsOffered)
{
  const std::vector<const char*> everything = {
    "VK_KHR_swapchain", "VK_KHR_push_descriptor", "VK_EXT_provoking_vertex", "VK_EXT_memory_budget",
    "VK_EXT_calibrated_timestamps", "VK_EXT_rasterization_order_attachment_access",
    "VK_EXT_attachment_feedback_loop_layout", "VK_EXT_line_rasterization", "VK_KHR_driver_properties",
    "VK_EXT_swapchain_maintenance1", "VK_EXT_full_screen_exclusive", "VK_EXT_fragment_shader_interlock"};

  {
    SCOPED_TRACE("a surface, everything offered, the EXT surface maintenance at instance level");
    VKOptionalExtensions oe;
    oe.swapchain_maintenance1 = true;
    oe.swapchain_maintenance1_khr = false;
    std::vector<const char*> list;
    ASSERT_TRUE(GSDeviceVK::ChooseDeviceExtensions(Offered(everything), &list, true, &oe));
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), std::vector<std::string>(everything.begin(), everything.end()));
    EXPECT_TRUE(oe.provoking_vertex && oe.memory_budget && oe.calibrated_timestamps &&
                oe.rasterization_order_attachment_access && oe.attachment_feedback_loop_layout &&
                oe.line_rasterization && oe.driver_properties && oe.full_screen_exclusive &&
                oe.fragment_shader_interlock);
    EXPECT_TRUE(oe.swapchain_maintenance1);
    EXPECT_FALSE(oe.swapchain_maintenance1_khr);
  }
  {
    SCOPED_TRACE("no surface: no swap chain needed, no full-screen, a name already listed is kept once");
    VKOptionalExtensions oe;
    oe.full_screen_exclusive = true;
    std::vector<const char*> list = {"VK_KHR_push_descriptor"};
    ASSERT_TRUE(GSDeviceVK::ChooseDeviceExtensions(Offered({"VK_KHR_push_descriptor", "VK_EXT_full_screen_exclusive"}),
                                                   &list, false, &oe));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(oe.full_screen_exclusive);
    EXPECT_FALSE(oe.swapchain_maintenance1);
  }
  {
    SCOPED_TRACE("the KHR surface maintenance rules out the EXT swap-chain extension");
    VKOptionalExtensions oe;
    oe.swapchain_maintenance1 = true;
    oe.swapchain_maintenance1_khr = true;
    std::vector<const char*> list;
    ASSERT_TRUE(GSDeviceVK::ChooseDeviceExtensions(
      Offered({"VK_KHR_swapchain", "VK_KHR_push_descriptor", "VK_EXT_swapchain_maintenance1"}), &list, true, &oe));
    EXPECT_FALSE(oe.swapchain_maintenance1);
    EXPECT_FALSE(oe.swapchain_maintenance1_khr);
    EXPECT_EQ(list.size(), 2u);
  }
  for (const bool surface : {true, false})
  {
    SCOPED_TRACE(surface ? "missing swap chain" : "missing push descriptors");
    LogRecorder log;
    VKOptionalExtensions oe;
    std::vector<const char*> list;
    EXPECT_FALSE(GSDeviceVK::ChooseDeviceExtensions(Offered({surface ? "VK_KHR_push_descriptor" : "VK_KHR_swapchain"}),
                                                    &list, surface, &oe));
    EXPECT_TRUE(Contains(log.Text(), surface ? "VK: Missing required extension VK_KHR_swapchain."
                                             : "VK: Missing required extension VK_KHR_push_descriptor."))
      << log.Text();
  }
}

TEST(VulkanDeviceExtensions, NonSemanticShaderInfoOnlyWhenTheVariableReadsTrue)
{
  struct Case
  {
    const char* value; // null: unset
    bool enabled;
  };
  const Case cases[] = {{nullptr, false}, {"0", false}, {"no", false}, {"1", true}, {"true", true}, {"yes", true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv("USE_NON_SEMANTIC_DEBUG_INFO", c.value, 1);
    else
      unsetenv("USE_NON_SEMANTIC_DEBUG_INFO");
    VKOptionalExtensions oe;
    std::vector<const char*> list;
    ASSERT_TRUE(GSDeviceVK::ChooseDeviceExtensions(
      Offered({"VK_KHR_push_descriptor", "VK_KHR_shader_non_semantic_info"}), &list, false, &oe));
    EXPECT_EQ(oe.shader_non_semantic_info, c.enabled);
    EXPECT_EQ(list.size(), c.enabled ? 2u : 1u);
  }
  unsetenv("USE_NON_SEMANTIC_DEBUG_INFO");
}

TEST(VulkanQueueFamilies, GraphicsPresentAndSpinFamiliesWithTheirQueues)
{
  constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
  constexpr VkQueueFlags C = VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
  constexpr VkQueueFlags T = VK_QUEUE_TRANSFER_BIT;
  struct Family
  {
    VkQueueFlags flags;
    uint32_t queues;
    uint32_t timestamp_bits;
    bool presents;
  };
  struct Queues
  {
    uint32_t family, count;
    float first_priority;
  };
  struct Case
  {
    const char* label;
    std::vector<Family> families;
    bool surface;
    uint32_t graphics, present, spin;
    bool second_queue;
    std::vector<Queues> infos;
  };
  constexpr uint32_t none = 99; // replaced by the family count below
  const Case cases[] = {
    {"one family of one queue: the spin is the graphics queue itself", {{G, 1, 64, true}}, true, 0, 0, 0, false,
     {{0, 1, 1.0f}}},
    {"one family of sixteen queues: a second graphics queue spins", {{G, 16, 64, true}}, false, 0, none, 0, true,
     {{0, 2, 1.0f}}},
    {"the only graphics family cannot present", {{G, 1, 64, false}, {T, 1, 0, true}}, true, 0, 1, 0, false,
     {{0, 1, 1.0f}, {1, 1, 1.0f}}},
    {"a separate presenting family and a compute family of their own",
     {{G, 1, 64, false}, {T, 1, 0, true}, {C, 2, 64, false}}, true, 0, 1, 2, false,
     {{0, 1, 1.0f}, {1, 1, 1.0f}, {2, 1, 0.0f}}},
    {"a dedicated compute family with timestamps wins at priority 0", {{G, 4, 64, true}, {C, 2, 64, false}}, true, 0,
     0, 1, false, {{0, 1, 1.0f}, {1, 1, 0.0f}}},
    {"a compute family without timestamps is passed over", {{G, 4, 64, true}, {C, 2, 0, false}}, true, 0, 0, 0, true,
     {{0, 2, 1.0f}}},
    {"the walk ends at the first family that both draws and presents",
     {{G, 1, 64, false}, {G, 1, 64, true}, {G, 1, 64, true}}, true, 1, 1, 2, false,
     {{1, 1, 1.0f}, {2, 1, 0.0f}}},
    {"without a surface the first graphics family draws", {{T, 1, 0, false}, {G, 1, 0, false}, {G, 1, 64, false}},
     false, 1, none, 2, false, {{1, 1, 1.0f}, {2, 1, 0.0f}}},
    {"no graphics family at all", {{C, 1, 64, false}}, false, none, none, 0, false, {}},
  };

  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.label);
    std::vector<VkQueueFamilyProperties> families;
    std::vector<bool> presents;
    for (const Family& f : c.families)
    {
      VkQueueFamilyProperties p = {};
      p.queueFlags = f.flags;
      p.queueCount = f.queues;
      p.timestampValidBits = f.timestamp_bits;
      families.push_back(p);
      presents.push_back(f.presents);
    }
    const uint32_t count = static_cast<uint32_t>(families.size());
    const auto expect_family = [count](uint32_t v) { return v == none ? count : v; };
    const GSDeviceVK::QueueFamilyChoice choice =
      GSDeviceVK::ChooseQueueFamilies(families, c.surface ? &presents : nullptr);
    EXPECT_EQ(choice.graphics_family, expect_family(c.graphics));
    EXPECT_EQ(choice.present_family, expect_family(c.present));
    EXPECT_EQ(choice.spin_family, expect_family(c.spin));
    EXPECT_EQ(choice.spin_on_second_queue, c.second_queue);
    if (choice.graphics_family == count)
      continue;

    const std::array<float, 2> priorities = {1.0f, 0.0f};
    const std::vector<VkDeviceQueueCreateInfo> infos = GSDeviceVK::MakeQueueCreateInfos(choice, c.surface, priorities);
    ASSERT_EQ(infos.size(), c.infos.size());
    for (size_t i = 0; i < infos.size(); i++)
    {
      EXPECT_EQ(infos[i].queueFamilyIndex, c.infos[i].family);
      EXPECT_EQ(infos[i].queueCount, c.infos[i].count);
      EXPECT_EQ(infos[i].pQueuePriorities[0], c.infos[i].first_priority);
      if (infos[i].queueCount == 2)
      {
        EXPECT_EQ(infos[i].pQueuePriorities[1], 0.0f);
      }
    }
  }
}

TEST(VulkanOptionalFeatures, ExtensionsAreKeptOnlyWithTheirFeatures)
{
  GSDeviceVK::OptionalFeatureRecords features;
  VKOptionalExtensions all;
  all.provoking_vertex = all.line_rasterization = all.rasterization_order_attachment_access = true;
  all.attachment_feedback_loop_layout = all.swapchain_maintenance1 = all.fragment_shader_interlock = true;
  all.calibrated_timestamps = true;

  {
    SCOPED_TRACE("no feature behind any extension");
    LogRecorder log;
    VKOptionalExtensions oe = all;
    VkTimeDomainEXT host = VK_TIME_DOMAIN_CLOCK_MONOTONIC_RAW_EXT;
    ASSERT_TRUE(GSDeviceVK::CheckOptionalFeatures(&oe, features, 32,
                                                  {}, &host));
    EXPECT_FALSE(oe.provoking_vertex || oe.line_rasterization || oe.rasterization_order_attachment_access ||
                 oe.attachment_feedback_loop_layout || oe.swapchain_maintenance1 || oe.fragment_shader_interlock ||
                 oe.calibrated_timestamps);
    EXPECT_EQ(host, static_cast<VkTimeDomainEXT>(0));
    EXPECT_TRUE(Contains(log.Text(), "VK: bresenhamLines is not supported.")) << log.Text();
    EXPECT_TRUE(Contains(log.Text(), "VK_EXT_provoking_vertex is NOT supported")) << log.Text();
    EXPECT_TRUE(Contains(log.Text(), "VK_EXT_swapchain_maintenance1 is NOT supported")) << log.Text();
  }
  {
    SCOPED_TRACE("every feature there");
    // Asking for the features of every extension in use is what a driver with all of them answers.
    VkPhysicalDeviceFeatures2 base = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.Chain(&base, all, true);
    LogRecorder log;
    VKOptionalExtensions oe = all;
    oe.swapchain_maintenance1_khr = true;
    VkTimeDomainEXT host = {};
    ASSERT_TRUE(GSDeviceVK::CheckOptionalFeatures(&oe, features, 7,
                                                  {VK_TIME_DOMAIN_DEVICE_EXT, VK_TIME_DOMAIN_CLOCK_MONOTONIC_EXT},
                                                  &host));
    EXPECT_TRUE(oe.provoking_vertex && oe.line_rasterization && oe.rasterization_order_attachment_access &&
                oe.attachment_feedback_loop_layout && oe.swapchain_maintenance1 && oe.fragment_shader_interlock);
    // The host clock here is CLOCK_MONOTONIC, the performance counter's clock.
    EXPECT_TRUE(oe.calibrated_timestamps);
    EXPECT_EQ(host, VK_TIME_DOMAIN_CLOCK_MONOTONIC_EXT);
    EXPECT_TRUE(Contains(log.Text(), "VK_KHR_swapchain_maintenance1 is supported")) << log.Text();
  }
  struct Domains
  {
    std::vector<VkTimeDomainEXT> offered;
    bool kept;
  };
  const Domains domains[] = {
    {{VK_TIME_DOMAIN_DEVICE_EXT, VK_TIME_DOMAIN_QUERY_PERFORMANCE_COUNTER_EXT}, false},
    {{VK_TIME_DOMAIN_CLOCK_MONOTONIC_EXT}, false},
    {{VK_TIME_DOMAIN_CLOCK_MONOTONIC_RAW_EXT, VK_TIME_DOMAIN_DEVICE_EXT}, false},
  };
  for (const Domains& d : domains)
  {
    VKOptionalExtensions oe;
    oe.calibrated_timestamps = true;
    VkTimeDomainEXT host = {};
    ASSERT_TRUE(GSDeviceVK::CheckOptionalFeatures(&oe, features, 7,
                                                  d.offered, &host));
    EXPECT_EQ(oe.calibrated_timestamps, d.kept);
  }
  {
    SCOPED_TRACE("too few push descriptors");
    LogRecorder log;
    VKOptionalExtensions oe = all;
    VkTimeDomainEXT host = {};
    EXPECT_FALSE(GSDeviceVK::CheckOptionalFeatures(&oe, features, 6,
                                                   {}, &host));
    EXPECT_EQ(log.Text(), "VK: maxPushDescriptors (6) is below required (7)\n");
  }
}

TEST(VulkanAllocator, DebugDeviceKeepsSmallUploadHeapsOutOfUse)
{
  VkPhysicalDeviceMemoryProperties memory = {};
  memory.memoryHeapCount = 3;
  memory.memoryHeaps[0].size = 16ull << 30;  // device-local VRAM
  memory.memoryHeaps[1].size = 256ull << 20; // the host-visible window into it
  memory.memoryHeaps[2].size = 32ull << 30;  // system memory
  const VkMemoryPropertyFlags DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  memory.memoryTypeCount = 5;
  memory.memoryTypes[0] = {DL, 0};
  memory.memoryTypes[1] = {DL | HV, 1};
  memory.memoryTypes[2] = {DL | HV | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 1}; // same heap, one warning
  memory.memoryTypes[3] = {HV, 2};
  memory.memoryTypes[4] = {DL | HV, 0}; // a large heap stays usable

  LogRecorder log;
  std::array<VkDeviceSize, VK_MAX_MEMORY_HEAPS> limits;
  EXPECT_TRUE(GSDeviceVK::ComputeDebugHeapLimits(memory, &limits));
  EXPECT_EQ(limits[0], VK_WHOLE_SIZE);
  EXPECT_EQ(limits[1], 0u);
  EXPECT_EQ(limits[2], VK_WHOLE_SIZE);
  EXPECT_EQ(log.Text(), "VK: Disabling allocation from upload heap #1 (256.00 MB) due to debug device.\n");

  memory.memoryHeaps[1].size = 512ull << 20;
  EXPECT_FALSE(GSDeviceVK::ComputeDebugHeapLimits(memory, &limits));
}

TEST(VulkanDeviceLimits, AlignmentsAreRaisedToWhatTheBackEndNeeds)
{
  struct Case
  {
    VkDeviceSize reported, raised_pitch;
  };
  const Case cases[] = {{1, 32}, {48, 64}, {128, 128}, {200, 256}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.reported);
    VkPhysicalDeviceLimits limits = {};
    limits.optimalBufferCopyRowPitchAlignment = c.reported;
    limits.minTexelBufferOffsetAlignment = c.reported;
    limits.minUniformBufferOffsetAlignment = c.reported;
    limits.optimalBufferCopyOffsetAlignment = c.reported;
    limits.bufferImageGranularity = c.reported;
    GSDeviceVK::RaiseDeviceLimits(&limits);
    EXPECT_EQ(limits.optimalBufferCopyRowPitchAlignment, c.raised_pitch);
    const VkDeviceSize at_least_32 = std::max<VkDeviceSize>(c.reported, 32);
    EXPECT_EQ(limits.minTexelBufferOffsetAlignment, at_least_32);
    EXPECT_EQ(limits.minUniformBufferOffsetAlignment, at_least_32);
    EXPECT_EQ(limits.optimalBufferCopyOffsetAlignment, at_least_32);
    EXPECT_EQ(limits.bufferImageGranularity, at_least_32);
  }
}

namespace {

// A GPU that offers everything the capabilities look at.
GSDeviceVK::CapabilityFacts CapableGPU(std::map<VkFormat, VkFormatFeatureFlags>* formats)
{
  GSDeviceVK::CapabilityFacts facts = {};
  facts.features.geometryShader = VK_TRUE;
  facts.features.largePoints = VK_TRUE;
  facts.features.wideLines = VK_TRUE;
  facts.features.textureCompressionBC = VK_TRUE;
  facts.features.fragmentStoresAndAtomics = VK_TRUE;
  facts.limits.pointSizeRange[0] = facts.limits.lineWidthRange[0] = 1.0f;
  facts.limits.pointSizeRange[1] = facts.limits.lineWidthRange[1] = 64.0f;
  facts.extensions.provoking_vertex = true;
  facts.extensions.fragment_shader_interlock = true;
  const VkFormatFeatureFlags all = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT |
                                   VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
  for (VkFormat f : {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_R16G16B16A16_SFLOAT,
                     VK_FORMAT_R16G16B16A16_UNORM, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D32_SFLOAT,
                     VK_FORMAT_R32_SFLOAT, VK_FORMAT_R8_UNORM, VK_FORMAT_R16_UINT, VK_FORMAT_R32_UINT})
    (*formats)[f] = all;
  facts.optimal_tiling_features = [formats](VkFormat f) { return (*formats)[f]; };
  return facts;
}

} // namespace

TEST(VulkanCapabilities, FlagsFollowFeaturesExtensionsAndOptions)
{
  ScopedOptions restore;
  std::map<VkFormat, VkFormatFeatureFlags> formats;
  const GSDeviceVK::CapabilityFacts capable = CapableGPU(&formats);

  {
    SCOPED_TRACE("a capable GPU with the default options");
    GSDeviceVK::FeatureSupport f = {};
    ASSERT_TRUE(GSDeviceVK::ChooseCapabilities(capable, &f));
    EXPECT_TRUE(f.vs_expand && f.primitive_id && f.texture_barrier && f.provoking_vertex_last && f.hw_point_expand &&
                f.hw_line_expand && f.prefer_new_textures && f.bc1to3_textures && f.bc7_textures &&
                f.stencil_buffer && f.test_and_sample_depth && f.depth_feedback && f.rasterizer_ordered_views);
    EXPECT_FALSE(f.amd_adapter || f.copy_barrier || f.framebuffer_fetch || f.hw_aa1 || f.cas_sharpening);
  }
  {
    SCOPED_TRACE("rasterization-order access gives framebuffer fetch, which rules out the stencil and ROVs");
    GSDeviceVK::CapabilityFacts facts = capable;
    facts.extensions.rasterization_order_attachment_access = true;
    GSDeviceVK::FeatureSupport f = {};
    ASSERT_TRUE(GSDeviceVK::ChooseCapabilities(facts, &f));
    EXPECT_TRUE(f.framebuffer_fetch);
    EXPECT_FALSE(f.stencil_buffer);
    EXPECT_FALSE(f.rasterizer_ordered_views);
  }
  {
    SCOPED_TRACE("texture barriers switched off");
    g_gs_active_options.OverrideTextureBarriers = 0;
    g_gs_active_options.HWAA1 = true;
    GSDeviceVK::CapabilityFacts facts = capable;
    facts.extensions.rasterization_order_attachment_access = true;
    LogRecorder log;
    GSDeviceVK::FeatureSupport f = {};
    ASSERT_TRUE(GSDeviceVK::ChooseCapabilities(facts, &f));
    EXPECT_FALSE(f.texture_barrier || f.framebuffer_fetch || f.depth_feedback || f.hw_aa1);
    EXPECT_TRUE(f.stencil_buffer);
    EXPECT_TRUE(Contains(log.Text(), "VK: Texture buffers are disabled. This may break some graphical effects."));
    g_gs_active_options.OverrideTextureBarriers = -1;
    ASSERT_TRUE(GSDeviceVK::ChooseCapabilities(facts, &f));
    EXPECT_TRUE(f.hw_aa1);
  }
  {
    SCOPED_TRACE("an upscale of 4 with lines of width 1 only expands lines in the vertex shader");
    g_gs_active_options.upscale_multiplier = 4.0f;
    GSDeviceVK::CapabilityFacts facts = capable;
    facts.limits.lineWidthRange[1] = 1.0f;
    LogRecorder log;
    GSDeviceVK::FeatureSupport f = {};
    ASSERT_TRUE(GSDeviceVK::ChooseCapabilities(facts, &f));
    EXPECT_TRUE(f.hw_point_expand);
    EXPECT_FALSE(f.hw_line_expand);
    g_gs_active_options.upscale_multiplier = 1.0f;
  }
  {
    SCOPED_TRACE("neither texture barriers nor a stencil buffer");
    g_gs_active_options.OverrideTextureBarriers = 0;
    formats[VK_FORMAT_D32_SFLOAT_S8_UINT] = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    LogRecorder log;
    GSDeviceVK::FeatureSupport f = {};
    ASSERT_TRUE(GSDeviceVK::ChooseCapabilities(capable, &f));
    EXPECT_FALSE(f.stencil_buffer);
    EXPECT_TRUE(Contains(log.Text(), "OSD [GSDeviceVK_NoTextureBarrierOrStencilBuffer]: Stencil buffers and texture "
                                     "barriers are both unavailable, this will break some graphical effects."))
      << log.Text();
    g_gs_active_options.OverrideTextureBarriers = -1;
    formats[VK_FORMAT_D32_SFLOAT_S8_UINT] = formats[VK_FORMAT_D32_SFLOAT];
  }
  {
    SCOPED_TRACE("a required format without colour attachment");
    formats[VK_FORMAT_R16G16B16A16_SFLOAT] = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
    LogRecorder log;
    GSDeviceVK::FeatureSupport f = {};
    EXPECT_FALSE(GSDeviceVK::ChooseCapabilities(capable, &f));
    EXPECT_NE(log.Text().find("VK: Renderer Unavailable: Required format 3 is missing bits, you may need to update "
                              "your driver. (vk:97, has:0x3, needs:0x81)"),
              std::string::npos)
      << log.Text();
  }
}

TEST(VulkanRenderPasses, KeyPacksEveryField)
{
  EXPECT_EQ(GSDeviceVK::MakeRenderPassKey(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D32_SFLOAT_S8_UINT,
                                          VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                          VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                          VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_DONT_CARE, true, true),
            37u | 130u << 8 | 1u << 16 | 1u << 18 | 2u << 19 | 1u << 21 | 1u << 22 | 1u << 24 | 1u << 25 | 1u << 26);
  // Load and store, no stencil: the key of a plain colour pass.
  EXPECT_EQ(GSDeviceVK::MakeRenderPassKey(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_UNDEFINED, VK_ATTACHMENT_LOAD_OP_LOAD,
                                          VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_LOAD,
                                          VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                          VK_ATTACHMENT_STORE_OP_DONT_CARE, false, false),
            37u | 0x1800000u);
}
