#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Assertions.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKBuilders.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr GSRectF kWholeSource = {0.0f, 0.0f, 1.0f, 1.0f};

GSRectF ToRectF(const GSRect& r)
{
  return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
          static_cast<float>(r.bottom)};
}

GSRect TruncateRect(const GSRectF& r)
{
  return {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
          static_cast<int32_t>(r.bottom)};
}

} // namespace

void GSDeviceVK::BeginUtilityColorPass(VkAttachmentLoadOp load_op, const GSRect& area, uint32_t clear_color)
{
  EndRenderPass();
  m_current_render_pass = m_utility_color_render_pass[load_op];
  m_current_render_pass_area = area;

  VkRenderPassBeginInfo begin = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  begin.renderPass = m_current_render_pass;
  begin.framebuffer = m_current_framebuffer;
  begin.renderArea = {{area.left, area.top},
                      {static_cast<uint32_t>(area.right - area.left), static_cast<uint32_t>(area.bottom - area.top)}};
  VkClearValue clear_value = {};
  if (load_op == VK_ATTACHMENT_LOAD_OP_CLEAR)
  {
    for (int i = 0; i < 4; i++)
      clear_value.color.float32[i] = static_cast<float>((clear_color >> (8 * i)) & 0xFF) / 255.0f;
    begin.clearValueCount = 1;
    begin.pClearValues = &clear_value;
  }
  else
  {
    m_command_buffer_render_passes++;
  }
  vkCmdBeginRenderPass(m_current_command_buffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
}

void GSDeviceVK::MergeCircuits(GSTexture* const* sources, const GSRectF* src_rects, GSTexture* destination,
                               const GSRectF* dst_rects, uint64_t pmode, uint64_t extbuf, uint32_t bg_color,
                               bool linear)
{
  GSTextureVK* const circuit1 = static_cast<GSTextureVK*>(sources[0]);
  GSTextureVK* const circuit2 = static_cast<GSTextureVK*>(sources[1]);
  GSTextureVK* const feedback = static_cast<GSTextureVK*>(sources[2]);
  GSTextureVK* const dst = static_cast<GSTextureVK*>(destination);
  const bool en1 = pmode & 1;
  const bool en2 = (pmode >> 1) & 1;
  const uint32_t mmod = (pmode >> 5) & 1;
  const bool slbg = (pmode >> 7) & 1;
  const uint32_t fbin = (extbuf >> 20) & 3;
  const VkSampler sampler = linear ? m_linear_sampler : m_point_sampler;
  const float background[4] = {static_cast<float>(bg_color & 0xFF) / 255.0f,
                               static_cast<float>((bg_color >> 8) & 0xFF) / 255.0f,
                               static_cast<float>((bg_color >> 16) & 0xFF) / 255.0f,
                               static_cast<float>((bg_color >> 24) & 0xFF) / 255.0f};
  const uint32_t yuv_constants[4] = {static_cast<uint32_t>((extbuf >> 23) & 3), static_cast<uint32_t>((extbuf >> 25) & 3),
                                     0, 0};
  const bool feedback_write_2 = en2 && feedback && fbin == 1;
  const bool feedback_write_1 = en1 && feedback && fbin == 0;
  const bool feedback_write_2_but_blend_bg = feedback_write_2 && slbg;

  EndRenderPass();

  // Circuits are read in the pass, so their clears and layouts happen before it begins.
  const auto has_contents = [](const GSTextureVK* t) {
    return t->GetState() == GSTexture::State::Dirty ||
           (t->GetState() == GSTexture::State::Cleared || t->GetClearColor() != 0);
  };
  if (circuit1 && has_contents(circuit1))
  {
    circuit1->CommitPendingClear();
    circuit1->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
  }
  if (circuit2 && (!slbg || feedback_write_2_but_blend_bg) && has_contents(circuit2))
  {
    circuit2->CommitPendingClear();
    circuit2->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
  }

  dst->TransitionToLayoutNow(GSTextureVK::Layout::ColorAttachment);
  const GSSize dsize = {dst->GetWidth(), dst->GetHeight()};
  const GSRect whole = {0, 0, dsize.width, dsize.height};

  bool circuit2_copied = false;
  if (circuit2 && (!slbg || feedback_write_2_but_blend_bg) && circuit2->GetState() == GSTexture::State::Dirty)
  {
    circuit2->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
    SetRenderTargets(dst, nullptr, whole);
    SetUtilityTexture(circuit2, sampler);
    BeginUtilityColorPass(VK_ATTACHMENT_LOAD_OP_CLEAR, whole, bg_color);
    SetPipeline(GetConvertPipeline(GSConvertKey(ShaderConvert::COPY, 0xF)));
    DrawUtilityQuad(src_rects[1], slbg ? dst_rects[2] : dst_rects[1], dsize);
    dst->SetState(GSTexture::State::Dirty);
    circuit2_copied = true;
  }

  const GSSize fbsize = feedback ? GSSize{feedback->GetWidth(), feedback->GetHeight()} : GSSize{0, 0};
  const GSRect fbarea = {0, 0, fbsize.width, fbsize.height};

  if (feedback_write_2)
  {
    EndRenderPass();
    SetRenderTargets(feedback, nullptr, fbarea);
    if (!circuit2_copied)
    {
      // Only the pass's load operation, a pending clear of the feedback target, takes effect.
      BeginRenderPassForTarget(feedback, fbarea, TruncateRect(dst_rects[2]), true);
      EndRenderPass();
    }
    else
    {
      SetUtilityTexture(dst, sampler);
      BeginRenderPassForTarget(feedback, fbarea, TruncateRect(dst_rects[2]), true);
      SetPipeline(GetConvertPipeline(GSConvertKey(ShaderConvert::YUV, 0xF)));
      PushUtilityConstants(yuv_constants, sizeof(yuv_constants));
      DrawUtilityQuad(kWholeSource, dst_rects[2], fbsize);
      EndRenderPass();
    }
    if (circuit1 == feedback)
      circuit1->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
  }

  if (feedback_write_2_but_blend_bg || !circuit2_copied)
  {
    EndRenderPass();
    SetRenderTargets(dst, nullptr, whole);
    BeginUtilityColorPass(VK_ATTACHMENT_LOAD_OP_CLEAR, whole, bg_color);
    dst->SetState(GSTexture::State::Dirty);
  }
  else if (!IsInRenderPass())
  {
    SetRenderTargets(dst, nullptr, whole);
    BeginUtilityColorPass(VK_ATTACHMENT_LOAD_OP_LOAD, whole, 0);
  }

  if (circuit1 && circuit1->GetState() == GSTexture::State::Dirty)
  {
    SetUtilityTexture(circuit1, sampler);
    SetPipeline(m_merge[mmod]);
    PushUtilityConstants(background, sizeof(background));
    DrawUtilityQuad(src_rects[0], dst_rects[0], dsize);
  }

  if (feedback_write_1)
  {
    EndRenderPass();
    SetPipeline(GetConvertPipeline(GSConvertKey(ShaderConvert::YUV, 0xF)));
    SetUtilityTexture(dst, sampler);
    PushUtilityConstants(yuv_constants, sizeof(yuv_constants));
    SetRenderTargets(feedback, nullptr, fbarea);
    BeginUtilityColorPass(VK_ATTACHMENT_LOAD_OP_LOAD, fbarea, 0);
    DrawUtilityQuad(kWholeSource, dst_rects[2], dsize);
  }

  EndRenderPass();
  dst->CommitPendingClear();
  dst->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
}

void GSDeviceVK::ApplyInterlace(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                const GSRectF& dst_rect, int32_t shader, bool linear,
                                const std::array<float, 4>& constants)
{
  GSTextureVK* const dst = static_cast<GSTextureVK*>(destination);
  const GSSize size = {dst->GetWidth(), dst->GetHeight()};
  dst->TransitionToLayoutNow(GSTextureVK::Layout::ColorAttachment);
  const GSRect draw = {std::clamp(static_cast<int32_t>(dst_rect.left), 0, size.width),
                       std::clamp(static_cast<int32_t>(dst_rect.top), 0, size.height),
                       std::clamp(static_cast<int32_t>(dst_rect.right), 0, size.width),
                       std::clamp(static_cast<int32_t>(dst_rect.bottom), 0, size.height)};

  EndRenderPass();
  SetRenderTargets(dst, nullptr, draw);
  SetUtilityTexture(static_cast<GSTextureVK*>(source), linear ? m_linear_sampler : m_point_sampler);
  BeginRenderPassForTarget(dst, {0, 0, size.width, size.height}, draw, false);
  SetPipeline(m_interlace[shader]);
  PushUtilityConstants(constants.data(), sizeof(float) * 4);
  DrawUtilityQuad(src_rect, dst_rect, size);
  EndRenderPass();
  dst->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
}

void GSDeviceVK::ApplyPostProcessPass(GSTexture* source, GSTexture* destination, VkPipeline pipeline,
                                      VkSampler sampler, const void* constants, uint32_t constants_size)
{
  GSTextureVK* const dst = static_cast<GSTextureVK*>(destination);
  const GSSize size = {dst->GetWidth(), dst->GetHeight()};
  const GSRect whole = {0, 0, size.width, size.height};
  EndRenderPass();
  SetRenderTargets(dst, nullptr, whole);
  SetUtilityTexture(static_cast<GSTextureVK*>(source), sampler);
  BeginUtilityColorPass(VK_ATTACHMENT_LOAD_OP_DONT_CARE, whole, 0);
  dst->SetState(GSTexture::State::Dirty);
  SetPipeline(pipeline);
  if (constants)
    PushUtilityConstants(constants, constants_size);
  DrawUtilityQuad(kWholeSource, ToRectF(whole), size);
  EndRenderPass();
  dst->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
}

void GSDeviceVK::ApplyShadeBoost(GSTexture* source, GSTexture* destination, const std::array<float, 4>& params)
{
  ApplyPostProcessPass(source, destination, m_shadeboost_pipeline, m_point_sampler, params.data(), sizeof(float) * 4);
}

void GSDeviceVK::ApplyFXAA(GSTexture* source, GSTexture* destination)
{
  ApplyPostProcessPass(source, destination, m_fxaa_pipeline, m_linear_sampler, nullptr, 0);
}

bool GSDeviceVK::ApplyCAS(GSTexture* source, GSTexture* destination, bool sharpen_only,
                          const GSCASConstants& constants)
{
  GSTextureVK* const src = static_cast<GSTextureVK*>(source);
  GSTextureVK* const dst = static_cast<GSTextureVK*>(destination);
  g_gs_perf_counters.counters[GSPerfCounters::kTextureCopies] += 1;
  EndRenderPass();

  const VkCommandBuffer cmdbuf = m_current_command_buffer;
  src->TransitionToLayout(cmdbuf, GSTextureVK::Layout::ShaderReadOnly);
  dst->TransitionToLayout(cmdbuf, GSTextureVK::Layout::ComputeReadWriteImage);
  src->SetUseFenceCounter(CurrentFenceCounter());
  dst->SetUseFenceCounter(CurrentFenceCounter());

  VKDescriptorSetWriter dsw;
  dsw.AddImage(VK_NULL_HANDLE, 0, src->GetView(), src->GetVkLayout());
  dsw.AddStorageImage(VK_NULL_HANDLE, 1, dst->GetView(), dst->GetVkLayout());
  dsw.PushUpdate(cmdbuf, VK_PIPELINE_BIND_POINT_COMPUTE, m_cas_pipeline_layout, 0);
  vkCmdPushConstants(cmdbuf, m_cas_pipeline_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(constants), &constants);
  vkCmdBindPipeline(cmdbuf, VK_PIPELINE_BIND_POINT_COMPUTE, m_cas_pipelines[sharpen_only]);

  // Work groups of 16 x 16 pixels.
  vkCmdDispatch(cmdbuf, (dst->GetWidth() + 15) / 16, (dst->GetHeight() + 15) / 16, 1);
  dst->TransitionToLayout(cmdbuf, GSTextureVK::Layout::ShaderReadOnly);
  // The graphics pipeline bound before is still bound, but the compute bind point changed nothing
  // of the graphics state.
  return true;
}

void GSDeviceVK::ResetSamplerCache()
{
  EndRenderPass();
  ExecuteCommandBuffer(true);
  DestroySamplers();
  m_point_sampler = GetSampler(0);
  m_linear_sampler = GetSampler(4);
  m_utility_sampler = m_point_sampler;
  // The point sampler is key 0: a draw with another key fetches its sampler again.
  m_tfx_sampler = m_point_sampler;
  m_tfx_sampler_sel = 0;
}

bool GSDeviceVK::UploadIndices(const uint16_t* indices, uint32_t count)
{
  const uint32_t size = count * sizeof(uint16_t);
  if (!m_index_stream_buffer.ReserveMemory(size, sizeof(uint16_t)))
  {
    ExecuteCommandBufferWithReason(false, "Uploading bytes to index buffer");
    if (!m_index_stream_buffer.ReserveMemory(size, sizeof(uint16_t)))
    {
      ReportAssertionFailure("vemux/GS/Renderers/Vulkan/GSDeviceVK", __LINE__, "GSDeviceVK::UploadIndices",
                             "Failed to reserve space for vertices");
      return false;
    }
  }
  m_index = {m_index_stream_buffer.GetCurrentOffset() / static_cast<uint32_t>(sizeof(uint16_t)), count};
  std::memcpy(m_index_stream_buffer.GetCurrentHostPointer(), indices, size);
  m_index_stream_buffer.CommitMemory(size);
  if (m_index_buffer != m_index_stream_buffer.GetBuffer())
  {
    m_index_buffer = m_index_stream_buffer.GetBuffer();
    m_dirty_flags |= DIRTY_FLAG_INDEX_BUFFER;
  }
  return true;
}
