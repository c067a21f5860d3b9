#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"

#include <algorithm>

namespace {

// Field positions of a render-pass key.
constexpr uint32_t kColorLoadShift = 16;
constexpr uint32_t kColorStoreShift = 18;
constexpr uint32_t kDepthLoadShift = 19;
constexpr uint32_t kDepthStoreShift = 21;
constexpr uint32_t kStencilLoadShift = 22;
constexpr uint32_t kStencilStoreShift = 24;
constexpr uint32_t kColorFeedbackBit = 1u << 25;
constexpr uint32_t kDepthSamplingBit = 1u << 26;

constexpr uint32_t kLoadOpClear = 1;

VkAttachmentLoadOp LoadOp(VKRenderPassKey key, uint32_t shift)
{
  return static_cast<VkAttachmentLoadOp>((key >> shift) & 3);
}

VkAttachmentStoreOp StoreOp(VKRenderPassKey key, uint32_t shift)
{
  return static_cast<VkAttachmentStoreOp>((key >> shift) & 1);
}

} // namespace

bool GSDeviceVK::UseFeedbackLoopLayout() const
{
  return m_optional_extensions.attachment_feedback_loop_layout &&
         !m_optional_extensions.rasterization_order_attachment_access;
}

VKRenderPassKey GSDeviceVK::MakeRenderPassKey(VkFormat color_format, VkFormat depth_format,
                                              VkAttachmentLoadOp color_load_op, VkAttachmentStoreOp color_store_op,
                                              VkAttachmentLoadOp depth_load_op, VkAttachmentStoreOp depth_store_op,
                                              VkAttachmentLoadOp stencil_load_op,
                                              VkAttachmentStoreOp stencil_store_op, bool color_feedback_loop,
                                              bool depth_sampling)
{
  return static_cast<uint32_t>(color_format) | static_cast<uint32_t>(depth_format) << 8 |
         (static_cast<uint32_t>(color_load_op) & 3) << kColorLoadShift |
         (static_cast<uint32_t>(color_store_op) & 1) << kColorStoreShift |
         (static_cast<uint32_t>(depth_load_op) & 3) << kDepthLoadShift |
         (static_cast<uint32_t>(depth_store_op) & 1) << kDepthStoreShift |
         (static_cast<uint32_t>(stencil_load_op) & 3) << kStencilLoadShift |
         (static_cast<uint32_t>(stencil_store_op) & 1) << kStencilStoreShift |
         (color_feedback_loop ? kColorFeedbackBit : 0) | (depth_sampling ? kDepthSamplingBit : 0);
}

VkRenderPass GSDeviceVK::GetRenderPass(VkFormat color_format, VkFormat depth_format,
                                       VkAttachmentLoadOp color_load_op, VkAttachmentStoreOp color_store_op,
                                       VkAttachmentLoadOp depth_load_op, VkAttachmentStoreOp depth_store_op,
                                       VkAttachmentLoadOp stencil_load_op, VkAttachmentStoreOp stencil_store_op,
                                       bool color_feedback_loop, bool depth_sampling)
{
  return GetRenderPassForKey(MakeRenderPassKey(color_format, depth_format, color_load_op, color_store_op,
                                               depth_load_op, depth_store_op, stencil_load_op, stencil_store_op,
                                               color_feedback_loop, depth_sampling));
}

VkRenderPass GSDeviceVK::GetRenderPassForKey(VKRenderPassKey key)
{
  const auto it = m_render_pass_cache.find(key);
  return it != m_render_pass_cache.end() ? it->second : CreateCachedRenderPass(key);
}

VkRenderPass GSDeviceVK::CreateCachedRenderPass(VKRenderPassKey key)
{
  const VkFormat color_format = static_cast<VkFormat>(key & 0xFF);
  const VkFormat depth_format = static_cast<VkFormat>((key >> 8) & 0xFF);
  const bool color_feedback = (key & kColorFeedbackBit) != 0;
  const bool depth_sampling = (key & kDepthSamplingBit) != 0;
  const bool feedback_layout = UseFeedbackLoopLayout();
  // Reading an attachment inside its own pass goes through a shader read with the feedback-loop
  // layout, otherwise through an input attachment.
  const VkAccessFlags feedback_read =
    feedback_layout ? VK_ACCESS_SHADER_READ_BIT : VK_ACCESS_INPUT_ATTACHMENT_READ_BIT;
  const VkDependencyFlags feedback_dependency =
    VK_DEPENDENCY_BY_REGION_BIT | (feedback_layout ? VK_DEPENDENCY_FEEDBACK_LOOP_BIT_EXT : 0);

  VkAttachmentDescription attachments[2] = {};
  VkAttachmentReference color_reference = {};
  VkAttachmentReference depth_reference = {};
  VkAttachmentReference input_references[2] = {};
  VkSubpassDependency dependencies[2] = {};
  uint32_t num_attachments = 0;
  uint32_t num_inputs = 0;
  uint32_t num_dependencies = 0;

  VkSubpassDescription subpass = {};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;

  if (color_format != VK_FORMAT_UNDEFINED)
  {
    const VkImageLayout layout = !color_feedback ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL :
                                 feedback_layout ? VK_IMAGE_LAYOUT_ATTACHMENT_FEEDBACK_LOOP_OPTIMAL_EXT :
                                                   VK_IMAGE_LAYOUT_GENERAL;
    attachments[num_attachments] = {0,
                                    color_format,
                                    VK_SAMPLE_COUNT_1_BIT,
                                    LoadOp(key, kColorLoadShift),
                                    StoreOp(key, kColorStoreShift),
                                    VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                    VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                    layout,
                                    layout};
    color_reference = {num_attachments, layout};
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &color_reference;
    if (color_feedback)
    {
      if (!feedback_layout)
        input_references[num_inputs++] = color_reference;
      if (!m_features.framebuffer_fetch)
      {
        dependencies[num_dependencies++] = {0,
                                            0,
                                            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                            VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
                                              VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                            feedback_read,
                                            feedback_dependency};
      }
      if (m_optional_extensions.rasterization_order_attachment_access)
        subpass.flags |= VK_SUBPASS_DESCRIPTION_RASTERIZATION_ORDER_ATTACHMENT_COLOR_ACCESS_BIT_EXT;
    }
    num_attachments++;
  }

  if (depth_format != VK_FORMAT_UNDEFINED)
  {
    // The depth feedback flag is the one that lets a depth target be tested and sampled at once.
    const VkImageLayout layout = !depth_sampling ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL :
                                 (m_features.depth_feedback && feedback_layout) ?
                                                   VK_IMAGE_LAYOUT_ATTACHMENT_FEEDBACK_LOOP_OPTIMAL_EXT :
                                                   VK_IMAGE_LAYOUT_GENERAL;
    attachments[num_attachments] = {0,
                                    depth_format,
                                    VK_SAMPLE_COUNT_1_BIT,
                                    LoadOp(key, kDepthLoadShift),
                                    StoreOp(key, kDepthStoreShift),
                                    LoadOp(key, kStencilLoadShift),
                                    StoreOp(key, kStencilStoreShift),
                                    layout,
                                    layout};
    depth_reference = {num_attachments, layout};
    subpass.pDepthStencilAttachment = &depth_reference;
    if (depth_sampling)
    {
      // The shaders read the colour target as input attachment 0 and the depth target as 1.
      if (!feedback_layout)
      {
        if (num_inputs == 0)
          input_references[num_inputs++] = {VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
        input_references[num_inputs++] = depth_reference;
      }
      if (!m_features.framebuffer_fetch)
      {
        dependencies[num_dependencies++] = {0,
                                            0,
                                            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                              VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                              VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                            feedback_read,
                                            feedback_dependency};
      }
    }
    num_attachments++;
  }

  subpass.inputAttachmentCount = num_inputs;
  subpass.pInputAttachments = num_inputs ? input_references : nullptr;

  VkRenderPassCreateInfo info = {VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
  info.attachmentCount = num_attachments;
  info.pAttachments = num_attachments ? attachments : nullptr;
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  info.dependencyCount = num_dependencies;
  info.pDependencies = num_dependencies ? dependencies : nullptr;

  VkRenderPass render_pass = VK_NULL_HANDLE;
  const VkResult res = vkCreateRenderPass(m_device, &info, nullptr, &render_pass);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("CreateCachedRenderPass", res, "vkCreateRenderPass failed: ");
    return VK_NULL_HANDLE;
  }
  m_render_pass_cache.emplace(key, render_pass);
  return render_pass;
}

VkRenderPass GSDeviceVK::RenderPassWithoutClears(VkRenderPass render_pass)
{
  const auto it = std::find_if(m_render_pass_cache.begin(), m_render_pass_cache.end(),
                               [render_pass](const auto& entry) { return entry.second == render_pass; });
  if (it == m_render_pass_cache.end())
    return render_pass;

  VKRenderPassKey key = it->first;
  for (const uint32_t shift : {kColorLoadShift, kDepthLoadShift, kStencilLoadShift})
  {
    if (((key >> shift) & 3) == kLoadOpClear)
      key &= ~(3u << shift);
  }
  return key == it->first ? render_pass : GetRenderPassForKey(key);
}
