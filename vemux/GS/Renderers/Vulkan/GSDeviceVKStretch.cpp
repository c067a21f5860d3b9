#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Assertions.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKBuilders.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace {

using UtilityVertex = GSDeviceVK::UtilityVertex;
static_assert(sizeof(UtilityVertex) == 32);

constexpr const char* kDeviceSource = "vemux/GS/Renderers/Vulkan/GSDeviceVK";

// Streams into write-combined memory without reading it back.
void CopyNonTemporal(void* dst, const void* src, size_t size)
{
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  const bool aligned = (reinterpret_cast<uintptr_t>(d) & 15) == 0;
  size_t done = 0;
  if (aligned)
  {
    for (; done + 64 <= size; done += 64)
    {
      for (size_t i = 0; i < 64; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + done + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + done + i)));
    }
  }
  // Streaming stores are weakly ordered: fence them before the GPU may read the data.
  _mm_sfence();
  std::memcpy(d + done, s + done, size - done);
}

void ReportVertexSpace(const char* function)
{
  ReportAssertionFailure(kDeviceSource, __LINE__, function, "Failed to reserve space for vertices");
}

} // namespace

void GSDeviceVK::MakeUtilityQuad(UtilityVertex* out, const GSRectF& src, const GSRectF& dst, GSSize size)
{
  const float x0 = dst.left * 2.0f / static_cast<float>(size.width) - 1.0f;
  const float x1 = dst.right * 2.0f / static_cast<float>(size.width) - 1.0f;
  const float y0 = 1.0f - dst.top * 2.0f / static_cast<float>(size.height);
  const float y1 = 1.0f - dst.bottom * 2.0f / static_cast<float>(size.height);
  out[0] = {x0, y0, 0.5f, 1.0f, src.left, src.top, {}};
  out[1] = {x1, y0, 0.5f, 1.0f, src.right, src.top, {}};
  out[2] = {x0, y1, 0.5f, 1.0f, src.left, src.bottom, {}};
  out[3] = {x1, y1, 0.5f, 1.0f, src.right, src.bottom, {}};
}

void GSDeviceVK::DrawUtilityQuad(const GSRectF& src_rect, const GSRectF& dst_rect, GSSize size)
{
  g_gs_perf_counters.counters[GSPerfCounters::kTextureCopies] += 1;
  UtilityVertex vertices[4];
  MakeUtilityQuad(vertices, src_rect, dst_rect, size);
  if (!IASetVertexBuffer(vertices, sizeof(UtilityVertex), 4))
    return;
  ApplyUtilityBindings();
  g_gs_perf_counters.counters[GSPerfCounters::kDrawCalls] += 1;
  vkCmdDraw(m_current_command_buffer, m_vertex.count, 1, m_vertex.start, 0);
}

uint32_t GSDeviceVK::ConvertPipelineIndex(GSConvertKey key)
{
  const uint32_t shader = static_cast<uint32_t>(key.Shader());
  const uint32_t variant = key.Variant();
  if (variant == 0 && (key.Shader() == ShaderConvert::COPY || key.Shader() == ShaderConvert::RTA_CORRECTION))
    return (key.Shader() == ShaderConvert::COPY ? 40u : 56u) + key.WriteMask();
  if (shader <= 8)
    return shader == 1 ? variant : shader;
  if (shader <= 16)
    return shader - 1;
  if (shader <= 20)
    return 16 + (shader - 17) * 4 + variant;
  if (shader == 21)
    return 32 + variant;
  return 34 + (shader - 22);
}

VkPipeline GSDeviceVK::GetConvertPipeline(GSConvertKey key) const
{
  return m_convert[ConvertPipelineIndex(key)];
}

void GSDeviceVK::SetUtilityTexture(GSTextureVK* texture, VkSampler sampler)
{
  if (texture)
  {
    texture->CommitPendingClear();
    texture->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
    texture->SetUseFenceCounter(CurrentFenceCounter());
  }
  else
  {
    texture = m_null_texture.get();
  }
  if (m_utility_texture != texture || m_utility_sampler != sampler)
  {
    m_utility_texture = texture;
    m_utility_sampler = sampler;
    m_dirty_flags |= DIRTY_FLAG_UTILITY_TEXTURE;
  }
}

void GSDeviceVK::SetPipeline(VkPipeline pipeline)
{
  if (m_current_pipeline != pipeline)
  {
    m_current_pipeline = pipeline;
    m_dirty_flags |= DIRTY_FLAG_PIPELINE;
  }
}

void GSDeviceVK::PushUtilityConstants(const void* data, uint32_t size)
{
  vkCmdPushConstants(m_current_command_buffer, m_utility_pipeline_layout,
                     VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, size, data);
}

bool GSDeviceVK::IASetVertexBuffer(const void* vertices, uint32_t stride, uint32_t count, uint32_t align_multiplier)
{
  const uint32_t size = stride * count;
  const uint32_t alignment = align_multiplier * stride;
  if (!m_vertex_stream_buffer.ReserveMemory(size, alignment))
  {
    ExecuteCommandBufferWithReason(false, "Uploading bytes to vertex buffer");
    if (!m_vertex_stream_buffer.ReserveMemory(size, alignment))
    {
      ReportVertexSpace("GSDeviceVK::IASetVertexBuffer");
      return false;
    }
  }
  m_vertex.start = m_vertex_stream_buffer.GetCurrentOffset() / stride;
  m_vertex.count = count;
  CopyNonTemporal(m_vertex_stream_buffer.GetCurrentHostPointer(), vertices, size);
  m_vertex_stream_buffer.CommitMemory(size);
  return true;
}

bool GSDeviceVK::ApplyUtilityBindings()
{
  if (m_dirty_flags == 0 && m_current_pipeline_layout == PipelineLayoutKind::Utility)
    return true;

  const uint32_t flags = m_dirty_flags;
  m_dirty_flags &= ~static_cast<uint32_t>(DIRTY_UTILITY_STATE);
  const VkCommandBuffer cmdbuf = m_current_command_buffer;

  if (m_current_pipeline_layout != PipelineLayoutKind::Utility || (flags & DIRTY_FLAG_UTILITY_TEXTURE))
  {
    m_current_pipeline_layout = PipelineLayoutKind::Utility;
    VKDescriptorSetWriter dsw;
    dsw.AddCombinedImageSampler(VK_NULL_HANDLE, 0, m_utility_texture->GetView(), m_utility_sampler,
                                m_utility_texture->GetVkLayout());
    dsw.PushUpdate(cmdbuf, VK_PIPELINE_BIND_POINT_GRAPHICS, m_utility_pipeline_layout, 0);
  }
  ApplyDynamicState(flags);
  return true;
}

void GSDeviceVK::ApplyDynamicState(uint32_t flags)
{
  const VkCommandBuffer cmdbuf = m_current_command_buffer;
  if (flags & DIRTY_FLAG_INDEX_BUFFER)
    vkCmdBindIndexBuffer(cmdbuf, m_index_buffer, 0, VK_INDEX_TYPE_UINT16);
  if (flags & DIRTY_FLAG_PIPELINE)
    vkCmdBindPipeline(cmdbuf, VK_PIPELINE_BIND_POINT_GRAPHICS, m_current_pipeline);
  if (flags & DIRTY_FLAG_VIEWPORT)
    vkCmdSetViewport(cmdbuf, 0, 1, &m_viewport);
  if (flags & DIRTY_FLAG_SCISSOR)
  {
    const VkRect2D scissor = {{m_scissor.left, m_scissor.top},
                              {static_cast<uint32_t>(m_scissor.right - m_scissor.left),
                               static_cast<uint32_t>(m_scissor.bottom - m_scissor.top)}};
    vkCmdSetScissor(cmdbuf, 0, 1, &scissor);
  }
  if (flags & DIRTY_FLAG_BLEND_CONSTANTS)
  {
    const float constant = static_cast<float>(m_blend_constant_color) / 128.0f;
    const float constants[4] = {constant, constant, constant, constant};
    vkCmdSetBlendConstants(cmdbuf, constants);
  }
  if (flags & DIRTY_FLAG_LINE_WIDTH)
    vkCmdSetLineWidth(cmdbuf, m_current_line_width);
}

void GSDeviceVK::StretchRectWithPipeline(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                         const GSRectF& dst_rect, VkPipeline pipeline, bool linear, bool may_discard)
{
  GSTextureVK* const src = static_cast<GSTextureVK*>(source);
  GSTextureVK* const dst = static_cast<GSTextureVK*>(destination);

  // A layout change cannot happen inside a pass.
  if (src && src->GetLayout() != GSTextureVK::Layout::ShaderReadOnly)
  {
    EndRenderPass();
    src->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
  }
  SetUtilityTexture(src, linear ? m_linear_sampler : m_point_sampler);
  SetPipeline(pipeline);

  const int32_t width = dst ? dst->GetWidth() : m_window_size.width;
  const int32_t height = dst ? dst->GetHeight() : m_window_size.height;
  const GSRect whole = {0, 0, width, height};
  const GSRect draw = {std::clamp(static_cast<int32_t>(dst_rect.left), 0, width),
                       std::clamp(static_cast<int32_t>(dst_rect.top), 0, height),
                       std::clamp(static_cast<int32_t>(dst_rect.right), 0, width),
                       std::clamp(static_cast<int32_t>(dst_rect.bottom), 0, height)};

  if (dst)
  {
    const bool depth = dst->IsDepthStencil();
    SetRenderTargets(depth ? nullptr : dst, depth ? dst : nullptr, draw);
    if (IsInRenderPass() && dst->GetState() == GSTexture::State::Cleared)
      EndRenderPass();
    if (!IsInRenderPass())
      BeginRenderPassForTarget(dst, whole, draw, may_discard);
  }
  else
  {
    // The presentation code set the swap chain's viewport and scissor and opened its pass.
    m_dirty_flags &= ~static_cast<uint32_t>(DIRTY_FLAG_VIEWPORT | DIRTY_FLAG_SCISSOR);
  }

  DrawUtilityQuad(src_rect, dst_rect, {width, height});
}

void GSDeviceVK::DoStretchRectConvert(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                      const GSRectF& dst_rect, GSConvertKey key, bool linear)
{
  const bool allow_discard = key.WriteMask() == 0xF;
  StretchRectWithPipeline(source, src_rect, destination, dst_rect, GetConvertPipeline(key),
                          linear && !ShaderConvertIsColorToDepth(key.Shader()), allow_discard);
}

void GSDeviceVK::DoStretchRect(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                               const GSRectF& dst_rect, DisplayShader shader, bool linear)
{
  StretchRectWithPipeline(source, src_rect, destination, dst_rect, m_present[static_cast<uint32_t>(shader)], linear,
                          true);
}

void GSDeviceVK::PresentRectToDisplay(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                      const GSRectF& dst_rect, DisplayShader shader, float shader_time, bool linear)
{
  struct DisplayConstants
  {
    float source_rect[4];
    float target_rect[4];
    float source_size[2];
    float target_size[2];
    float target_resolution[4];
    float source_resolution[4];
    float time[4];
  };
  static_assert(sizeof(DisplayConstants) == kUtilityPushConstantSize);

  const float src_width = static_cast<float>(source->GetWidth());
  const float src_height = static_cast<float>(source->GetHeight());
  const float dst_width = static_cast<float>(destination ? destination->GetWidth() : m_window_size.width);
  const float dst_height = static_cast<float>(destination ? destination->GetHeight() : m_window_size.height);
  const DisplayConstants constants = {
    {src_rect.left, src_rect.top, src_rect.right, src_rect.bottom},
    {dst_rect.left, dst_rect.top, dst_rect.right, dst_rect.bottom},
    {(src_rect.right - src_rect.left) * src_width, (src_rect.bottom - src_rect.top) * src_height},
    {dst_rect.right - dst_rect.left, dst_rect.bottom - dst_rect.top},
    {dst_width, dst_height, 1.0f / dst_width, 1.0f / dst_height},
    {src_width, src_height, 1.0f / src_width, 1.0f / src_height},
    {shader_time, shader_time, shader_time, shader_time},
  };
  PushUtilityConstants(&constants, sizeof(constants));
  StretchRectWithPipeline(source, src_rect, destination, dst_rect, m_present[static_cast<uint32_t>(shader)], linear,
                          true);
}

void GSDeviceVK::DoMultiStretchRects(const MultiStretchRect* rects, uint32_t count, GSTexture* destination,
                                     GSConvertKey key)
{
  if (count == 0)
    return;

  // All transitions first, so that the pass stays open across the batches.
  for (uint32_t i = 0; i < count; i++)
  {
    GSTextureVK* const src = static_cast<GSTextureVK*>(rects[i].src);
    if (!src)
      continue;
    src->CommitPendingClear();
    if (src->GetLayout() != GSTextureVK::Layout::ShaderReadOnly)
    {
      EndRenderPass();
      src->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
    }
  }

  uint32_t first = 0;
  for (uint32_t i = 1; i <= count; i++)
  {
    if (i < count && rects[i].src == rects[first].src && rects[i].linear == rects[first].linear &&
        (rects[i].write_mask & 0xF) == (rects[first].write_mask & 0xF))
      continue;
    DoMultiStretchRectBatch(rects + first, i - first, static_cast<GSTextureVK*>(destination), key);
    first = i;
  }
}

void GSDeviceVK::DoMultiStretchRectBatch(const MultiStretchRect* rects, uint32_t count, GSTextureVK* destination,
                                         GSConvertKey key)
{
  g_gs_perf_counters.counters[GSPerfCounters::kTextureCopies] += 1;
  const uint32_t vertex_bytes = count * 4 * sizeof(UtilityVertex);
  const uint32_t index_count = 5 + 6 * (count - 1);
  const uint32_t index_bytes = count * 12;
  if (!m_vertex_stream_buffer.ReserveMemory(vertex_bytes, sizeof(UtilityVertex)) ||
      !m_index_stream_buffer.ReserveMemory(index_bytes, sizeof(uint16_t)))
  {
    ExecuteCommandBufferWithReason(false, "Uploading bytes to vertex buffer");
    if (!m_vertex_stream_buffer.ReserveMemory(vertex_bytes, sizeof(UtilityVertex)) ||
        !m_index_stream_buffer.ReserveMemory(index_bytes, sizeof(uint16_t)))
    {
      ReportVertexSpace("GSDeviceVK::DoMultiStretchRects");
      return;
    }
  }

  UtilityVertex* const vertices = reinterpret_cast<UtilityVertex*>(m_vertex_stream_buffer.GetCurrentHostPointer());
  uint16_t* indices = reinterpret_cast<uint16_t*>(m_index_stream_buffer.GetCurrentHostPointer());
  const GSSize size = {destination->GetWidth(), destination->GetHeight()};
  for (uint32_t i = 0; i < count; i++)
  {
    MakeUtilityQuad(vertices + 4 * i, rects[i].src_rect, rects[i].dst_rect, size);
    // Repeated indices make degenerate triangles that join the quads into one strip.
    const uint16_t v = static_cast<uint16_t>(4 * i);
    if (i > 0)
      *indices++ = v;
    *indices++ = v;
    *indices++ = static_cast<uint16_t>(v + 1);
    *indices++ = static_cast<uint16_t>(v + 2);
    *indices++ = static_cast<uint16_t>(v + 3);
    *indices++ = static_cast<uint16_t>(v + 3);
  }

  m_vertex = {m_vertex_stream_buffer.GetCurrentOffset() / static_cast<uint32_t>(sizeof(UtilityVertex)), count * 4};
  m_index = {m_index_stream_buffer.GetCurrentOffset() / static_cast<uint32_t>(sizeof(uint16_t)), index_count};
  m_vertex_stream_buffer.CommitMemory(vertex_bytes);
  m_index_stream_buffer.CommitMemory(index_count * sizeof(uint16_t));
  if (m_index_buffer != m_index_stream_buffer.GetBuffer())
  {
    m_index_buffer = m_index_stream_buffer.GetBuffer();
    m_dirty_flags |= DIRTY_FLAG_INDEX_BUFFER;
  }

  const GSRect whole = {0, 0, destination->GetWidth(), destination->GetHeight()};
  const bool depth = destination->IsDepthStencil();
  SetRenderTargets(depth ? nullptr : destination, depth ? destination : nullptr, whole);
  if (!IsInRenderPass())
    BeginRenderPassForTarget(destination, whole, whole, false);

  SetUtilityTexture(static_cast<GSTextureVK*>(rects[0].src), rects[0].linear == 1 ? m_linear_sampler : m_point_sampler);
  GSConvertKey pipeline_key = key;
  if (key.Variant() == 0 && (key.Shader() == ShaderConvert::COPY || key.Shader() == ShaderConvert::RTA_CORRECTION))
    pipeline_key = GSConvertKey(key.Shader(), rects[0].write_mask & 0xF);
  SetPipeline(GetConvertPipeline(pipeline_key));

  ApplyUtilityBindings();
  g_gs_perf_counters.counters[GSPerfCounters::kDrawCalls] += 1;
  vkCmdDrawIndexed(m_current_command_buffer, m_index.count, 1, m_index.start, static_cast<int32_t>(m_vertex.start), 0);
}

void GSDeviceVK::LoadPaletteTexture(GSTexture* source, float scale, uint32_t x, uint32_t y, GSTexture* palette,
                                    uint32_t offset, uint32_t entries)
{
  struct PaletteConstants
  {
    uint32_t x, y, offset, pad;
    float scale, pad2[3];
  };
  const PaletteConstants constants = {x, y, offset, 0, scale, {}};
  PushUtilityConstants(&constants, sizeof(constants));
  const ShaderConvert shader = entries == 16 ? ShaderConvert::CLUT_4 : ShaderConvert::CLUT_8;
  StretchRectWithPipeline(source, {}, palette, {0.0f, 0.0f, static_cast<float>(entries), 1.0f},
                          GetConvertPipeline(GSConvertKey(shader, 0xF)), false, true);
}

void GSDeviceVK::MakeIndexedTexture(GSTexture* source, float scale, uint32_t /*x*/, uint32_t /*y*/,
                                    uint32_t buffer_width, uint32_t psm, GSTexture* destination,
                                    uint32_t dst_buffer_width, uint32_t /*dst_psm*/)
{
  struct IndexedConstants
  {
    uint32_t src_buffer_width, dst_buffer_width, psm, pad;
    float scale, pad2[3];
  };
  const IndexedConstants constants = {buffer_width, dst_buffer_width, psm, 0, scale, {}};
  PushUtilityConstants(&constants, sizeof(constants));
  const ShaderConvert shader = (psm & 0xE) == 0 ? ShaderConvert::RGBA_TO_8I : ShaderConvert::RGB5A1_TO_8I;
  StretchRectWithPipeline(
    source, {}, destination,
    {0.0f, 0.0f, static_cast<float>(destination->GetWidth()), static_cast<float>(destination->GetHeight())},
    GetConvertPipeline(GSConvertKey(shader, 0xF)), false, true);
}

void GSDeviceVK::DownsampleFiltered(GSTexture* source, GSTexture* destination, uint32_t factor, int32_t offset_x,
                                    int32_t offset_y, const GSRectF& dst_rect)
{
  struct DownsampleConstants
  {
    int32_t clamp_min[2];
    uint32_t factor, pad;
    float weight, step_multiplier, pad2[2];
  };
  const DownsampleConstants constants = {{offset_x, offset_y},
                                         factor,
                                         0,
                                         static_cast<float>(factor * factor),
                                         g_gs_active_options.UserHacks_native_scaling >= 3 ? 2.0f : 1.0f,
                                         {}};
  PushUtilityConstants(&constants, sizeof(constants));
  StretchRectWithPipeline(source, {}, destination, dst_rect,
                          GetConvertPipeline(GSConvertKey(ShaderConvert::DOWNSAMPLE_COPY, 0xF)), false, true);
}
