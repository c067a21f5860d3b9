#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/HW/GSRendererHWClutHost.h"
#include "vemux/GS/Renderers/HW/GSRendererHWCpuDraw.h"
#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacements.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"
#include "vemux/Host/Host.h"

#include <fmt/format.h>

#include <algorithm>

// The hardware renderer object: its construction, options, resets, cache purges and fields.

GSRendererHW::GSRendererHW()
{
  mipmap = g_gs_active_options.hw_mipmap;
  ReadTextureCoordinateOffset();
  m_texture_cache = std::make_unique<GSTextureCache>(*this, mem);
  g_active_texture_cache = m_texture_cache.get();
  m_clut_host = std::make_unique<GSRendererHWClutHost>(*m_texture_cache);
  mem.clut.SetTextureHost(m_clut_host.get());
  GSTextureReplacements::StartUp();
  InstallDrawOnCpuForProcessor(*this);
  if (batch_sizes.capacity() < 2048)
    batch_sizes.reserve(2048);
}

GSRendererHW::~GSRendererHW()
{
  mem.clut.SetTextureHost(nullptr);
  // The cache takes itself out of g_active_texture_cache when that still names it.
  m_texture_cache.reset();
}

void GSRendererHW::ReadTextureCoordinateOffset()
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  m_texcoord_offset[0] = static_cast<float>(std::max(o.UserHacks_TCOffsetX, 0)) / -1000.0f;
  m_texcoord_offset[1] = static_cast<float>(std::max(o.UserHacks_TCOffsetY, 0)) / -1000.0f;
  m_texcoord_offset_on = m_texcoord_offset[0] < 0.0f || m_texcoord_offset[1] < 0.0f;
}

bool GSRendererHW::IsCoverageAlphaSupported()
{
  const GIFRegTEST& test = context->TEST;
  if (!EdgeAntialiasActive() || (test.ATE && test.ATST == 0 && test.AFAIL == 2))
    return false;
  const uint32_t fbmsk = static_cast<uint32_t>(context->FRAME.FBMSK);
  const uint32_t m = ~fbmsk & g_gs_format_table[context->FRAME.PSM].channel_mask;
  if (m == 0)
    return false;
  if (m <= 0xFFFFFF && prim->ABE && context->ALPHA.D == 1)
  {
    // Only colour is written: alpha matters only where blending reads it.
    const GIFRegALPHA& alpha = context->ALPHA;
    if (alpha.A == alpha.B)
      return false;
    if (alpha.C == 2 && alpha.FIX == 0)
      return false;
    if (alpha.C == 0)
    {
      if (!vertex_trace.alpha_valid)
        UpdateAlphaRange(0, 500);
      if (vertex_trace.alpha.max <= 0)
        return false;
    }
  }
  return g_active_gs_device->Features().hw_aa1;
}

void GSRendererHW::ResetState(bool hardware_reset)
{
  if (m_texture_cache)
  {
    if (!hardware_reset)
      m_texture_cache->ReadbackAllTargets();
    m_texture_cache->DropAll(true, true, true);
  }
  GSRenderer::ResetState(hardware_reset);
}

void GSRendererHW::OnOptionsChanged(const VemuxConfig::GraphicsOptions& old_options)
{
  GSState::OnOptionsChanged(old_options);
  mipmap = g_gs_active_options.hw_mipmap;
  ReadTextureCoordinateOffset();
}

void GSRendererHW::PurgeRendererCaches(bool sources, bool targets, bool hash_cache)
{
  if (m_texture_cache)
    m_texture_cache->DropAll(sources, targets, hash_cache);
  // The palette textures were read from targets, which may belong to a device about to go.
  if (targets)
    mem.clut.ReleasePaletteTextures();
}

void GSRendererHW::ReadbackRendererCache()
{
  if (m_texture_cache)
    m_texture_cache->ReadbackAllTargets();
}

void GSRendererHW::ShutdownRenderer()
{
  if (m_texture_cache)
    m_texture_cache->DropAll(true, true, true);
  GSRenderer::ShutdownRenderer();
}

void GSRendererHW::PruneTransferRecords()
{
  std::vector<GSTransferRecord>& records = draw_transfers;
  if (g_gs_draw_number - g_gs_last_transfer_draw > 4)
  {
    records.clear();
    return;
  }
  for (size_t i = records.size(); i-- > 0;)
  {
    if (g_gs_draw_number - records[i].draw >= 51)
    {
      records.erase(records.begin(), records.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
  }
}

void GSRendererHW::OnVSync(uint32_t field, bool registers_written, bool idle)
{
  TakeQueuedDrawPalettes();
  if (!idle)
    PruneTransferRecords();
  if (m_texture_cache)
    m_texture_cache->AgeCaches();
  if (g_gs_active_options.LoadTextureReplacements)
    GSTextureReplacements::CollectLoadedReplacements();

  if (m_texture_cache && m_texture_cache->hash_cache_memory_usage > kHashCacheLimit)
  {
    const std::string message =
      fmt::format(fmt::runtime(Host::LookupTranslationAsView("GS", "Hash cache has used {:.2f} MB of VRAM, disabling.")),
                  static_cast<double>(m_texture_cache->hash_cache_memory_usage) / 1048576.0);
    LogWarning("%s", message.c_str());
    GSMessages::QueueIconOSDMessage("HashCacheOverflow", "", message, 15.0f);
    m_texture_cache->DropAll(true, false, true);
    g_active_gs_device->ClearTexturePools();
    // Preloading whole textures turns hash caching off for the rest of the run.
    g_gs_active_options.texture_preloading = 1;
  }
  m_skip_remaining = 0;
  m_skip_delay = 0;
  GSRenderer::OnVSync(field, registers_written, idle);
}

bool GSRendererHW::IsUpscaling()
{
  return g_gs_active_options.upscale_multiplier != 1.0f;
}

float GSRendererHW::GetUpscaleFactor()
{
  return g_gs_active_options.upscale_multiplier;
}

float GSRendererHW::GetSourceScale()
{
  return GetUpscaleFactor();
}

void GSRendererHW::LookupDisplayTarget(uint32_t bp, uint32_t psm, uint32_t width, GSTexture** texture, float* scale,
                                       GSRect* rect)
{
  m_texture_cache->LookupTargetForDisplay(bp, psm, width, texture, scale, rect);
}

// -- What the texture cache asks about the draw in progress. --

float GSRendererHW::GetScaledPixelOffset()
{
  return GSRenderer::GetScaledPixelOffset();
}

const uint32_t* GSRendererHW::CurrentClut()
{
  return mem.clut.palette32;
}

GSTexture* GSRendererHW::CurrentPaletteTexture()
{
  return mem.clut.CurrentPaletteTexture();
}

GIFRegFRAME GSRendererHW::CurrentFrame()
{
  return context->FRAME;
}

GIFRegZBUF GSRendererHW::CurrentDepthBuffer()
{
  return context->ZBUF;
}

GIFRegTEX0 GSRendererHW::MipLevelTex0(int level)
{
  return GSState::MipLevelTex0(level);
}

std::vector<GSTransferRecord>& GSRendererHW::RecentTransfers()
{
  return draw_transfers;
}

GSPaletteSourceState& GSRendererHW::PaletteSource()
{
  return m_palette_source;
}
