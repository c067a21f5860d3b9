#include "vemux/GS/Renderers/SW/GSRendererSW.h"

#include "common/Assertions.h"
#include "vemux/GS/GSPageWalk.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/SW/GSRasterizerList.h"
#include "vemux/GS/Renderers/SW/GSRendererSWFactory.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace VEMUX_ISA {

namespace {

constexpr size_t kOutputSize = 0x400000;
constexpr uint32_t kOutputPitch = 4096;

} // namespace

GSRenderer* CreateSoftwareRenderer(int32_t thread_count)
{
  GSRendererSW::InitStaticTables();
  return new GSRendererSW(thread_count);
}

GSRendererSW::GSRendererSW(int32_t thread_count)
  : texture_cache(std::make_unique<GSTextureCacheSW>(mem))
{
  for (std::atomic<uint32_t>& c : fzb_pages)
    c.store(0, std::memory_order_relaxed);
  for (std::atomic<uint16_t>& c : tex_pages)
    c.store(0, std::memory_order_relaxed);
  // Primitives are culled by the pixels this rasterizer covers, whatever the upscale option.
  native_scale = 1;
  rasterizer = GSRasterizerList::Create(thread_count);
  output = std::make_unique<uint8_t[]>(kOutputSize);
  output_size = kOutputSize;
}

GSRendererSW::~GSRendererSW()
{
  GSRendererSW::ShutdownRenderer();
}

void GSRendererSW::ShutdownRenderer()
{
  // The workers drop the packets they still hold before the cache their textures live in goes.
  rasterizer.reset();
  texture_cache.reset();
  for (GSTexture*& t : display_textures)
  {
    delete t;
    t = nullptr;
  }
  output.reset();
  output_size = 0;
  GSRenderer::ShutdownRenderer();
}

void GSRendererSW::Sync()
{
  if (!rasterizer)
    return;
  rasterizer->WaitForIdle();
  g_gs_perf_counters.counters[GSPerfCounters::kTextureCopies] += rasterizer->TakePixelCount(true);
}

void GSRendererSW::WaitForRendering()
{
  Sync();
}

void GSRendererSW::ResetState(bool hardware_reset)
{
  Sync();
  if (texture_cache)
    texture_cache->RemoveAll();
  GSRenderer::ResetState(hardware_reset);
}

void GSRendererSW::OnVSync(uint32_t field, bool registers_written, bool idle)
{
  // Ageing may delete a texture a queued draw still reads.
  Sync();
  GSRenderer::OnVSync(field, registers_written, idle);
  texture_cache->IncAge();
  draw_transfers.clear();
}

void GSRendererSW::Draw()
{
  switch (vertex_trace.prim_class)
  {
    case 0: LimitTextureCoordinates<0>(); break;
    case 1: LimitTextureCoordinates<1>(); break;
    case 2: LimitTextureCoordinates<2>(); break;
    case 3: LimitTextureCoordinates<3>(); break;
    default:
      // Nothing downstream can draw a class it does not know.
      ReportAssertionFailure(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Unknown primitive class.");
      return;
  }

  GSRingHeap::SharedPtr<SharedData> packet = CreateDrawPacket();
  if (!packet || !BuildScanlineGlobalData(*packet))
    return;
  SharedData& data = *packet;
  const SWDrawSelector& sel = data.global.sel;

  const GSRect& s = data.scissor;
  const GSRect r{std::clamp(data.bbox.left, s.left, s.right), std::clamp(data.bbox.top, s.top, s.bottom),
                 std::clamp(data.bbox.right, s.left, s.right), std::clamp(data.bbox.bottom, s.top, s.bottom)};
  const bool use_frame = sel.fwrite || sel.ftest;
  const bool use_depth = sel.zwrite || sel.ztest;
  std::optional<GSPageCoverage> fb;
  std::optional<GSPageCoverage> zb;
  if (use_frame)
    fb = context->frame_offset.PagesCoveringRect(r);
  if (use_depth)
    zb = context->depth_offset.PagesCoveringRect(r);

  if (CheckTargetPages(fb ? &*fb : nullptr, zb ? &*zb : nullptr, r))
    data.syncpoint = SharedData::kSyncTarget;
  if (CheckSourcePages(data))
    data.syncpoint = SharedData::kSyncSource;

  if (!data.using_pages)
  {
    if (fb)
    {
      UsePages(*fb, kFramePages);
      data.fb_pages = *fb;
    }
    if (zb)
    {
      UsePages(*zb, kDepthPages);
      data.zb_pages = *zb;
    }
    for (const SharedData::TextureLevel& level : data.tex)
    {
      if (!level.t)
        break;
      UsePages(level.t->pages, kTexturePages);
    }
    data.fpsm = context->frame_offset.psm;
    data.zpsm = context->depth_offset.psm;
    data.using_pages = 1;
  }

  if (!DumpSelected())
  {
    QueueDraw(packet);
    return;
  }
  // The dumps show the targets with every earlier draw finished, and then with this one.
  Sync();
  SaveDrawTargets(false, r);
  QueueDraw(packet);
  Sync();
  SaveDrawTargets(true, r);
}

void GSRendererSW::QueueDraw(const GSRingHeap::SharedPtr<SharedData>& packet)
{
  SharedData& data = *packet;
  if (data.syncpoint == SharedData::kSyncSource)
    Sync();
  data.UpdateSources();
  if (data.syncpoint == SharedData::kSyncTarget)
    Sync();
  rasterizer->SubmitDraw(packet);
  // Cached textures made from pages this draw changes are dirty for every later lookup.
  const SWDrawSelector& sel = data.global.sel;
  if (sel.fwrite)
    texture_cache->InvalidatePages(data.fb_pages, data.fpsm);
  if (sel.zwrite)
    texture_cache->InvalidatePages(data.zb_pages, data.zpsm);
}

bool GSRendererSW::CheckTargetPages(const GSPageCoverage* fb, const GSPageCoverage* zb, const GSRect& r)
{
  const bool synced = rasterizer->IsIdle();
  const bool use_frame = fb != nullptr;
  const bool use_depth = zb != nullptr;
  const GSPageCoverage frame = fb ? *fb : context->frame_offset.PagesCoveringRect(r);
  const GSPageCoverage depth = zb ? *zb : context->depth_offset.PagesCoveringRect(r);

  bool answer = false;
  uint32_t used = 0;
  if (fzb != context->frame_depth_offsets)
  {
    fzb = context->frame_depth_offsets;
    fzb_bbox = r;
    std::memset(fzb_cur_pages, 0, sizeof(fzb_cur_pages));
    const auto mark = [&](uint32_t page) {
      fzb_cur_pages[page >> 5] |= 1u << (page & 31);
      used |= fzb_pages[page].load(std::memory_order_acquire) | tex_pages[page].load(std::memory_order_acquire);
    };
    GSForEachPage(frame, mark);
    GSForEachPage(depth, mark);
    return used != 0 && !synced;
  }

  const GSRect grown{std::min(fzb_bbox.left, r.left), std::min(fzb_bbox.top, r.top),
                     std::max(fzb_bbox.right, r.right), std::max(fzb_bbox.bottom, r.bottom)};
  const bool grew = grown.left != fzb_bbox.left || grown.top != fzb_bbox.top || grown.right != fzb_bbox.right ||
                    grown.bottom != fzb_bbox.bottom;
  fzb_bbox = grown;
  if (grew)
  {
    const auto mark = [&](uint32_t page) {
      const uint32_t bit = 1u << (page & 31);
      if (fzb_cur_pages[page >> 5] & bit)
        return;
      fzb_cur_pages[page >> 5] |= bit;
      used |= fzb_pages[page].load(std::memory_order_acquire);
    };
    GSForEachPage(frame, mark);
    GSForEachPage(depth, mark);
    answer = used != 0 && !synced;
  }
  if (synced)
    return answer;

  // A queued draw may use this draw's frame pages as depth, or its depth pages as frame.
  if (use_frame && !answer)
    answer = !GSForEachPage(frame, [&](uint32_t page) {
      return fzb_pages[page].load(std::memory_order_acquire) < 0x10000;
    });
  if (use_depth && !answer)
    answer = !GSForEachPage(depth, [&](uint32_t page) {
      return (fzb_pages[page].load(std::memory_order_acquire) & 0xFFFF) == 0;
    });
  return answer;
}

bool GSRendererSW::CheckSourcePages(SharedData& data)
{
  if (rasterizer->IsIdle())
    return false;
  for (const SharedData::TextureLevel& level : data.tex)
  {
    if (!level.t)
      break;
    const bool free = GSForEachPage(level.t->offset.PagesCoveringRect(level.r), [&](uint32_t page) {
      return fzb_pages[page].load(std::memory_order_acquire) == 0;
    });
    if (!free)
      return true;
  }
  return false;
}

void GSRendererSW::OnLocalMemoryWritten(const GIFRegBITBLTBUF& blit, const GSRect& rect)
{
  const GSSwizzleOffset destination(static_cast<uint32_t>(blit.DBP), static_cast<uint32_t>(blit.DBW),
                                    static_cast<uint32_t>(blit.DPSM));
  const GSPageCoverage pages = destination.PagesCoveringRect(rect);
  if (!rasterizer->IsIdle())
  {
    const bool free = GSForEachPage(pages, [&](uint32_t page) {
      return fzb_pages[page].load(std::memory_order_acquire) == 0 &&
             tex_pages[page].load(std::memory_order_acquire) == 0;
    });
    if (!free)
      Sync();
  }
  texture_cache->InvalidatePages(pages, static_cast<uint32_t>(blit.DPSM));
}

void GSRendererSW::OnLocalMemoryRead(const GIFRegBITBLTBUF& blit, const GSRect& rect, bool)
{
  // Queued draws only read texture pages, so only their frame and depth pages matter.
  if (rasterizer->IsIdle())
    return;
  const GSSwizzleOffset source(static_cast<uint32_t>(blit.SBP), static_cast<uint32_t>(blit.SBW),
                               static_cast<uint32_t>(blit.SPSM));
  const bool free = GSForEachPage(source.PagesCoveringRect(rect), [&](uint32_t page) {
    return fzb_pages[page].load(std::memory_order_acquire) == 0;
  });
  if (!free)
    Sync();
}

GSTexture* GSRendererSW::GetFeedbackDisplayTexture(float* scale)
{
  int32_t y_offset = 0;
  const uint32_t exbp = static_cast<uint32_t>(regs->EXTBUF & 0x3FFF);
  if (exbp == ((static_cast<uint32_t>(regs->DISPFB1 & 0x1FF) << 5) & 0x3FE0))
    return GetDisplayTexture(0, scale, &y_offset);
  if (exbp == ((static_cast<uint32_t>(regs->DISPFB2 & 0x1FF) << 5) & 0x3FE0))
    return GetDisplayTexture(1, scale, &y_offset);
  return nullptr;
}

GSTexture* GSRendererSW::GetDisplayTexture(int circuit, float* scale, int32_t* y_offset)
{
  Sync();
  const int index = circuit >= 0 ? circuit : 1;
  const GSDisplaySize size = display.FramebufferRect(index);
  const GSRect area = display.circuit[index].read_rect;
  const GSDisplayCircuit& c = display.circuit[index];
  if (area.right <= area.left || area.bottom <= area.top || size.width < 0 || size.height < 0 || c.fbw == 0)
    return nullptr;
  if (y_offset)
    *y_offset = 0;

  const int32_t w = static_cast<int32_t>(c.fbw) * 64;
  const int32_t h = size.height;
  *scale = 1.0f;
  if (!g_active_gs_device || !g_active_gs_device->ResizeTexture(&display_textures[index], w, h, false, false))
    return display_textures[index];

  const GSFormatInfo& fmt = g_gs_format_table[c.psm];
  const int32_t bw = 1 << fmt.block_shift_x;
  const int32_t bh = 1 << fmt.block_shift_y;
  const int32_t ox = area.left & 0x7FF;
  const int32_t oy = area.top & 0x7FF;
  const GSRect read{ox & ~(bw - 1), oy & ~(bh - 1), ((ox + bw - 1) & ~(bw - 1)) + w,
                    ((oy + bh - 1) & ~(bh - 1)) + h};
  display.StripFramebufferOffset(index);

  // Rows are 1024 pixels apart unless the frame buffer is wider, and the staging area grows to
  // every row of the read widened to whole blocks, so no row overwrites the next and no read
  // runs past the end.
  const uint32_t pitch = std::max(kOutputPitch, (static_cast<uint32_t>(w + 2 * bw) * 4 + 63) & ~63u);
  const size_t needed = static_cast<size_t>(pitch) * static_cast<size_t>(h + 2 * bh);
  if (needed > output_size)
  {
    output = std::make_unique<uint8_t[]>(needed);
    output_size = needed;
  }

  const GSSwizzleOffset off(c.fbp << 5, c.fbw, c.psm);
  GIFRegTEXA texa{};
  texa.TA0 = (c.psm == 1 || c.psm == 18) ? 0x80 : 0;
  texa.TA1 = 0x80;
  const auto read_piece = [&](const GSRect& piece, size_t byte_offset) {
    const GSRect widened{piece.left & ~(bw - 1), piece.top & ~(bh - 1), (piece.right + bw - 1) & ~(bw - 1),
                         (piece.bottom + bh - 1) & ~(bh - 1)};
    if (widened.right > widened.left && widened.bottom > widened.top && byte_offset < output_size)
      fmt.read_texture(mem, off, widened, output.get() + byte_offset, static_cast<int>(pitch), texa);
  };
  // The frame buffer wraps at 2048 in both directions; pieces past the edge are read from 0.
  const GSRect top_left{read.left, read.top, std::min(read.right, 2048), std::min(read.bottom, 2048)};
  read_piece(top_left, 0);
  // Read-back always writes 32-bit pixels, whatever the format's own size.
  const size_t right_offset = static_cast<size_t>(top_left.right - top_left.left) * 4;
  const size_t bottom_offset = static_cast<size_t>(top_left.bottom - top_left.top) * pitch;
  if (read.right >= 2048)
    read_piece({0, read.top, read.right & 0x7FF, std::min(read.bottom, 2048)}, right_offset);
  if (read.bottom >= 2048)
    read_piece({read.left, 0, std::min(read.right, 2048), read.bottom & 0x7FF}, bottom_offset);
  if (read.right >= 2048 && read.bottom >= 2048)
    read_piece({0, 0, read.right & 0x7FF, read.bottom & 0x7FF}, right_offset + bottom_offset);

  display_textures[index]->Upload({0, 0, w, h}, output.get(), pitch, 0);
  SaveDisplayTexture(circuit, display_textures[index], c.fbp, c.psm);
  return display_textures[index];
}

} // namespace VEMUX_ISA
